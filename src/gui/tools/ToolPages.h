#pragma once

class TDataModule1;
class TDlgQueryMobileCode;
class TFormMain;
class TFrmLuckDraw;

/// Puts the lucky-draw page at the main window's "短信抽奖" entry. Returns the page (owned by
/// the window); the caller sets its ImportNumbers hook.
TFrmLuckDraw *InstallLuckDraw(TFormMain &form);

/// Creates the number-location dialog for the program's life and hands it to the menu entry
/// "手机归属地查询". Returns the dialog (owned by the window).
TDlgQueryMobileCode *InstallQueryMobileCode(TFormMain &form, TDataModule1 &dm);
