#pragma once

class TDataModule1;
class TDlgQueryReport;
class TFormMain;
class TFrmSmsRecords;
class TSmsInterface;

/// What InstallSmsRecords put in place (both owned by the window).
struct TRecordsWindows
{
    TFrmSmsRecords *page = nullptr;
    TDlgQueryReport *queryReport = nullptr;
};

/// Puts the "短信记录" page at its place in the main window (reloaded when opened, today's sends
/// on request, resends and reply numbers handed to the window's sending page) and the bill
/// query behind the toolbar's "帐单查询".
TRecordsWindows InstallSmsRecords(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms);
