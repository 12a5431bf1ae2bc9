#pragma once

class INumberImporter;
class TDataModule1;
class TDlgQueryMobileCode;
class TFormMain;
class TFrmLuckDraw;

/// Puts the lucky-draw page at the main window's "短信抽奖" entry, taking its numbers from
/// `importer` (the number import dialog). Returns the page (owned by the window).
TFrmLuckDraw *InstallLuckDraw(TFormMain &form, INumberImporter *importer = nullptr);

/// Creates the number-location dialog for the program's life and hands it to the menu entry
/// "手机归属地查询". Returns the dialog (owned by the window).
TDlgQueryMobileCode *InstallQueryMobileCode(TFormMain &form, TDataModule1 &dm);
