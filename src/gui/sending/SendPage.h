#pragma once

class INumberImporter;
class ITemplatePicker;
class TDataModule1;
class TFormMain;
class TFrmSendSmsNormal;
class TFrmSendSmsVar;
class TSmsInterface;

/// Puts the "普通短信" tab on the main window's sending page and connects its signals to the
/// window: the progress panel, the status bar, the tray notification and the customer-group
/// panel, and the group tree loader. `templates` and `importer` are the tab's template library
/// and number import (optional). Returns the tab (owned by the window).
TFrmSendSmsNormal *InstallSendSmsNormal(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms,
                                        ITemplatePicker *templates = nullptr, INumberImporter *importer = nullptr);

/// Puts the "变量短信" tab on the main window's sending page and connects it as the normal tab,
/// with the customer-group panel shown for the customer source (without its close link).
/// Returns the tab (owned by the window).
TFrmSendSmsVar *InstallSendSmsVar(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms,
                                  ITemplatePicker *templates = nullptr);
