#pragma once

#include "core/gateway/GatewayTypes.h"

#include <QDialog>

#include <memory>

class TDataModule1;
class TSmsInterface;
class TSqlChunkModel;
namespace Ui {
class DlgQueryReport;
}

/// "帐单查询": the gateway's own daily sums of the account's sends over a range of days, with
/// a footer of totals. The gateway is asked on a worker; the rows it returns are stored in
/// tmpQueryReport and listed from there. One instance lives for the whole run and keeps its
/// dates and last result between showings (but never shows another account's result).
class TDlgQueryReport final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgQueryReport)

public:
    TDlgQueryReport(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TDlgQueryReport() override;

    /// True while the gateway is asked.
    bool IsBusy() const { return m_fetching; }
    TSqlChunkModel *ReportModel() const { return m_model; }
    /// The footer's texts: "总计：" and the sums of TotalCount, SendCount and FailCount.
    QStringList FooterTexts() const;
    /// The note under the list about answer lines that could not be read; empty when none.
    QString SkippedText() const;

public slots:
    void btnQueryClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct TFetch
    {
        QString error;
        TReportLines lines;
    };
    void Fetched(const TFetch &fetch);
    void ShowTotals();
    void ShowSkipped(int skipped);
    void SyncFooterWidths();

    std::unique_ptr<Ui::DlgQueryReport> ui;
    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    TSqlChunkModel *m_model = nullptr;
    /// From the start of a query until its result was handled.
    bool m_fetching = false;
    /// The account whose bill tmpQueryReport holds.
    qint64 m_resultUserId = -1;
};
