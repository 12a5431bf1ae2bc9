#pragma once

#include "core/gateway/GatewayTypes.h"
#include "core/records/SmsStatistics.h"

#include <QWidget>

#include "gui/widgets/Page.h"

#include <memory>
#include <optional>

class QAbstractBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QLabel;
class TDataModule1;
class TSmsInterface;
namespace Ui {
class FrmStatistics;
}

/// The "统计" page: the signed-in account's sending of one month (per day) or one year (per
/// month) as charts and as a table. "发送量" sums the account's own send records; "送达情况"
/// shows the gateway's report with its delivery rate; "回复" counts the replies the gateway
/// received. The gateway's figures are fetched on a worker each time the page loads; until
/// they arrive, or when the gateway fails, those charts say so instead of showing older
/// figures. Hovering a bar or a point shows that day's numbers; the current chart is exported
/// as a PNG picture and the table as an .xlsx workbook.
class TFrmStatistics final : public QWidget, public IPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmStatistics)

public:
    enum TChart { ChartSend = 0, ChartDelivery = 1, ChartReplies = 2 };

    TFrmStatistics(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TFrmStatistics() override;

    QWidget *Widget() override { return this; }

    /// Sums the chosen period again and fetches the gateway's figures. While the page is hidden
    /// it only forgets what it showed and loads when it is shown next; every visit of the page
    /// loads afresh.
    void Load() override;

    TStatPeriod Period() const;
    bool IsFetching() const { return m_fetching; }
    /// The sentence shown over chart `chart` instead of bars; empty while it shows figures.
    QString EmptyText(TChart chart) const;
    QChartView *ChartView(TChart chart) const;
    /// What hovering last showed (also shown as a tool tip).
    QString HoverText() const;
    const TStatisticsTable &Table() const { return m_table; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct TFetch
    {
        quint64 generation = 0;
        TStatPeriod period;
        QString reportError;
        TReportLines report;
        QString replyError;
        TReplyLines replies;
    };

    /// What the form file cannot say: the charts' look, sizes taken from the font, the
    /// sentences' font and the signals.
    void SetUpControls();
    void FillYears();
    void StartFetch();
    void Fetched(const TFetch &f);
    void ShowAll();
    void ShowSendChart();
    void ShowDeliveryChart();
    void ShowReplyChart();
    void ShowTable();
    /// Removes every series and axis of `chart`; with a non-empty `sentence` the chart shows
    /// that sentence instead.
    void ClearChart(TChart chart, const QString &sentence);
    /// Bars of `sets` over the period's days or months, with a count axis on the left.
    void PlaceBars(TChart chart, QAbstractBarSeries *series, const QList<QBarSet *> &sets);
    /// Captions of the day (or month) axis of `chart`, every one or every few, as many as its
    /// width holds without cutting them.
    void ThinCaptions(TChart chart);
    void Hovered(TChart chart, int bucket, bool on);
    QString BucketText(TChart chart, int bucket) const;
    void btnExportChartClick();
    void btnExportTableClick();

    TDataModule1 &m_dm;
    TSmsInterface &m_sms;

    std::unique_ptr<Ui::FrmStatistics> m_ui;
    QChartView *m_views[3] = {};
    QChart *m_charts[3] = {};
    QLabel *m_empty[3] = {};
    int m_strides[3] = {}; ///< every how many days a caption stands; 0 before the first

    TStatPeriod m_period;
    TSendStatistics m_send;
    QString m_sendError;
    bool m_hasSends = false;
    std::optional<TDeliveryStatistics> m_delivery;
    QString m_reportError;
    std::optional<TReplyStatistics> m_replies;
    std::optional<TOptoutStatistics> m_optouts; ///< from the local unsubscribe list; none on a read error
    QString m_replyError;
    TStatisticsTable m_table;

    bool m_fetching = false;
    quint64 m_generation = 0;
    bool m_stale = true;     ///< reload when shown next
    qint64 m_yearsUserId = -1;
};
