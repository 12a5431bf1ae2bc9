#pragma once

class TDataModule1;
class TDlgSubAccount;
class TFormMain;
class TSmsInterface;

/// Creates the sub-account dialog for the program's life and hands it to the main window's
/// "子账号" command (the window refreshes the balance silently before it opens the dialog).
/// Returns the dialog (owned by the window).
TDlgSubAccount *InstallSubAccounts(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms);
