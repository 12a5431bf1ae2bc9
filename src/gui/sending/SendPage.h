#pragma once

#include <functional>

class QString;

class TDataModule1;
class TFormMain;
class TFrmSendSmsNormal;
class TSmsInterface;

/// Puts the "普通短信" tab on the main window's sending page and connects it: the progress
/// panel, the status bar, the customer-group panel and its tree loader, the reset after a
/// sign-in, and the window's ResendSms / SendSms. Returns the tab (owned by the window); the
/// caller sets the tab's dialog hooks (PickTemplate, ImportNumbers).
TFrmSendSmsNormal *InstallSendSmsNormal(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms);

/// Points a sending tab's hooks at the main window: `showProgress` at the progress panel over
/// the sending tabs (an empty text hides it), `refreshStatusBar` at the status bar.
void ConnectSendHooks(TFormMain &form, std::function<void(const QString &text)> &showProgress,
                      std::function<void()> &refreshStatusBar);
