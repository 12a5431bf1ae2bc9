/*
 * Creates the statistics page without a parent, installs it at PageStatistics and returns it.
 */
#include "gui/records/StatisticsPage.h"

#include "gui/records/FrmStatistics.h"

#include "gui/app/FormMain.h"

TFrmStatistics *InstallStatistics(TFormMain &form, TDataModule1 &dm, TSmsInterface &sms)
{
    auto *page = new TFrmStatistics(dm, sms);
    form.InstallPage(TFormMain::PageStatistics, *page);
    return page;
}
