#pragma once

class TDataModule1;
class TFormMain;
class TFrmStatistics;
class TSmsInterface;

/// Puts the "统计" page at its place in the main window (owned by the window); it loads afresh
/// on every visit and after a sign-in.
TFrmStatistics *InstallStatistics(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms);
