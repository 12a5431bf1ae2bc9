#include "StatisticsPage.h"

#include "FrmStatistics.h"

#include "app/FormMain.h"

TFrmStatistics *InstallStatistics(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms)
{
    auto *page = new TFrmStatistics(dm, sms);
    TFormMain::TPageCalls calls;
    calls.Load = [page] { page->Load(); };
    form.InstallPage(TFormMain::PageStatistics, page, std::move(calls));
    return page;
}
