/*
 * Shows one account's sends for a chosen month (per day) or year (per month) as three charts and a
 * table. Load reads the send and opt-out sums from the database on the GUI thread, and StartFetch
 * sends the gateway's report and reply queries to a worker, whose answer reaches Fetched. Each
 * Load increments m_generation, so an answer that belongs to an earlier Load is thrown away and
 * fetched again, and m_fetching keeps only one fetch running at a time. ShowAll rebuilds every
 * chart and the table from whatever members are filled, so it runs once after the local queries
 * and again when the gateway answers. Hovers on bars and points go through BucketText, and the two
 * buttons export the current tab as PNG or m_table as xlsx.
 */
#include "gui/records/FrmStatistics.h"
#include "ui_FrmStatistics.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/MessageService.h"

#include "core/app/Clock.h"
#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/records/RecordTexts.h"
#include "core/records/SmsRecordsStore.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QFontMetrics>
#include <QtMath>

#include <iterator>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QHideEvent>
#include <QShowEvent>
#include <QStackedBarSeries>
#include <QBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>
#include "gui/widgets/Job.h"

using namespace Qt::StringLiterals;

namespace {

// Indexed by TChart, so the order must stay ChartSend, ChartDelivery, ChartReplies; the entries
// also name the exported picture files.
const QString kChartTitles[3] = {u"发送量"_s, u"送达情况"_s, u"回复"_s};
const QString kFetching = u"正在从网关获取数据，请稍候..."_s;
// These four texts are prefixes; the code appends the specific database, gateway or file error
// text after them.
const QString kDbFailed = S(CommonTexts::DbError);
const QString kReportFailed = S(RecordTexts::ReportFailed);
const QString kReplyFailed = S(RecordTexts::ReplyFailed);
const QString kNoAccountSends = u"当前帐号还没有发送记录。"_s;
const QString kExportDone = S(CommonTexts::ExportDone);
const QString kExportFailed = S(CommonTexts::SaveFileFailedFor);
const QString kFilePrefix = u"短信统计-"_s;

// The send and delivery charts use the same green, red and grey for success, failure and unknown,
// so a colour means the same thing on both tabs.
const QColor kGreen(0x2e, 0x8b, 0x57);
const QColor kRed(0xd9, 0x53, 0x4f);
const QColor kGrey(0x9e, 0x9e, 0x9e);
const QColor kUnsentColour(0xff, 0xb3, 0x00); // never submitted: the send stopped before them
const QColor kBlue(0x33, 0x6e, 0xc4);
const QColor kOrange(0xe6, 0x8a, 0x00);

// The border takes the fill colour, so the stacked segments of one bar show no outline of another
// colour between them.
QBarSet *NewSet(const QString &name, const QColor &color)
{
    auto *set = new QBarSet(name);
    set->setColor(color);
    set->setBorderColor(color);
    return set;
}

// Room between two captions of the day or month axis, in widths of "0".
constexpr int kCaptionGap = 2;
// Steps of captions the day axis may show: every day, every other day, ...
constexpr int kCaptionStrides[] = {1, 2, 3, 5, 7, 10, 15, 31};

// Formats a rate with one decimal and a percent sign; for example, 97.26 gives "97.3%". A bucket
// without a rate gets a dash in the hover text.
QString Rate(const std::optional<double> &rate)
{
    return rate ? QString(QString::number(*rate, 'f', 1) + u'%') : u"—"_s;
}

} // namespace

// Nothing is loaded here: m_stale starts true, so the first showEvent runs Load.
TFrmStatistics::TFrmStatistics(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::FrmStatistics>())
{
    // Must come first: setupUi creates the combo boxes that FillYears and the month selection
    // below use.
    SetUpControls();
    const QDate today = TClock::Today();
    FillYears();
    // Combo indexes start at 0, so March (month 3) selects index 2.
    m_ui->cmbMonth->setCurrentIndex(today.month() - 1);
}

TFrmStatistics::~TFrmStatistics() = default;

void TFrmStatistics::SetUpControls()
{
    m_ui->setupUi(this);
    // These arrays must list the controls in TChart order, because m_views, m_charts and m_empty
    // are indexed by that enum everywhere.
    QChartView *const views[3] = {m_ui->chartSend, m_ui->chartDelivery, m_ui->chartReplies};
    QLabel *sentences[3] = {m_ui->lblSendEmpty, m_ui->lblDeliveryEmpty, m_ui->lblRepliesEmpty};
    for (int c = 0; c < 3; ++c) {
        m_views[c] = views[c];
        m_charts[c] = m_views[c]->chart();
        m_charts[c]->setAnimationOptions(QChart::NoAnimation);
        // Numbers as the interface writes them ("100,000"); the label formats keep their text
        // around the number.
        m_charts[c]->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        m_charts[c]->setLocalizeNumbers(true);
        m_charts[c]->legend()->setAlignment(Qt::AlignTop);
        // The sentence lies over the empty chart, in the same cell of the grid, and lets the
        // mouse through to the chart.
        m_empty[c] = sentences[c];
        m_empty[c]->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = m_empty[c]->font();
        font.setPointSizeF(font.pointSizeF() * 1.3);
        m_empty[c]->setFont(font);
    }
    for (int c = 0; c < 3; ++c) {
        // Queued: the captions change after the chart's layout pass, not inside it.
        connect(m_charts[c], &QChart::plotAreaChanged, this, [this, c] { ThinCaptions(static_cast<TChart>(c)); },
                Qt::QueuedConnection);
    }
    // Reserves one line of text plus a margin, so the layout does not jump when the hover line
    // goes from empty to text.
    m_ui->lblHover->setMinimumHeight(m_ui->lblHover->fontMetrics().height() + 4);
    m_ui->grdStatistics->verticalHeader()->setDefaultSectionSize(m_ui->grdStatistics->fontMetrics().height() + 8);

    // Every period control and btnSum reload the whole page. The combos use activated, which fires
    // only on user choice, so the programmatic index changes in FillYears and in the constructor
    // do not trigger a Load.
    auto reload = [this] { Load(); };
    connect(m_ui->optMonth, &QRadioButton::clicked, this, reload);
    connect(m_ui->optYear, &QRadioButton::clicked, this, reload);
    connect(m_ui->cmbYear, &QComboBox::activated, this, reload);
    connect(m_ui->cmbMonth, &QComboBox::activated, this, reload);
    connect(m_ui->btnSum, &QPushButton::clicked, this, reload);
    connect(m_ui->btnExportChart, &QPushButton::clicked, this, &TFrmStatistics::btnExportChartClick);
    connect(m_ui->btnExportTable, &QPushButton::clicked, this, &TFrmStatistics::btnExportTableClick);
}

void TFrmStatistics::FillYears()
{
    const int current = TClock::Today().year();
    // Read before clear(), which empties the current text.
    const QString selected = m_ui->cmbYear->currentText();
    m_ui->cmbYear->clear();
    for (int year : StatisticsYears(m_dm.Db(), m_dm.UserId, current))
        m_ui->cmbYear->addItem(QString::number(year));
    const int keep = m_ui->cmbYear->findText(selected);
    // The year chosen before is kept if it is still in the new list; otherwise the first entry is
    // selected.
    m_ui->cmbYear->setCurrentIndex(keep >= 0 ? keep : 0);
    // Records whose years these are; Load compares this with the signed-in user and refills the
    // list after an account change.
    m_yearsUserId = m_dm.UserId;
}

TStatPeriod TFrmStatistics::Period() const
{
    TStatPeriod p;
    p.year = m_ui->cmbYear->currentText().toInt();
    // Month 0 means the whole year; otherwise the combo index plus one, so January is 1.
    p.month = m_ui->optYear->isChecked() ? 0 : m_ui->cmbMonth->currentIndex() + 1;
    return p;
}

void TFrmStatistics::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loads only when something marked the page stale: the initial value, a hide that is not
    // spontaneous, or a Load that ran while the page was hidden.
    if (m_stale)
        Load();
}

// Spontaneous hide events come from the window system, such as minimising; those keep the figures
// on screen.
void TFrmStatistics::hideEvent(QHideEvent *event)
{
    // Leaving the page (not minimising the window) makes the next visit load fresh figures.
    if (!event->spontaneous())
        m_stale = true;
    QWidget::hideEvent(event);
}

void TFrmStatistics::Load()
{
    // Nothing of an earlier period or account stays on screen, and a fetch still on its way is
    // not shown when it arrives.
    ++m_generation;
    m_delivery.reset();
    m_replies.reset();
    m_reportError.clear();
    m_replyError.clear();
    // Runs before Period() so that the period reads the year list of the current user.
    if (m_yearsUserId != m_dm.UserId)
        FillYears();
    m_ui->cmbMonth->setVisible(m_ui->optMonth->isChecked());
    m_period = Period();
    m_send = {};
    m_sendError.clear();
    // While hidden, the page only blanks itself. m_send is empty and m_hasSends is false, so the
    // send chart shows the no-records sentence until the next show runs Load.
    if (!isVisible()) {
        m_stale = true;
        m_hasSends = false;
        ShowAll();
        return;
    }
    m_stale = false;

    {
        // The database queries below run synchronously. The scope guard restores the cursor on
        // every exit from this block.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // If the query fails without giving a reason, the database's own error text is used, so
        // the chart shows a failure instead of "no records".
        if (!QuerySendStatistics(m_dm.Db(), m_dm.UserId, m_period, m_send, &m_sendError) && m_sendError.isEmpty())
            m_sendError = m_dm.Db().errorText();
        // Only an empty period needs the second query, to choose between "this period has no
        // sends" and "this account has no sends".
        m_hasSends = m_send.IsEmpty() ? HasSendRecords(m_dm.Db(), m_dm.UserId) : true;
        TOptoutStatistics optouts;
        // Reset before the query, so a failed read leaves no opt-outs and the reply chart and
        // table leave them out.
        m_optouts.reset();
        if (QueryOptoutStatistics(m_dm.Db(), m_dm.UserId, m_period, optouts))
            m_optouts = optouts;
    }
    // The fetch starts before ShowAll, which then shows the local figures and the fetching
    // sentence for the two gateway charts (m_delivery and m_replies were reset above).
    StartFetch();
    ShowAll();
}

void TFrmStatistics::StartFetch()
{
    // One request pair at a time: a newer Load waits for the running one, whose answer is then
    // dropped (its generation is old), and fetches again.
    if (m_fetching)
        return;
    m_fetching = true;
    // The worker gets only copies and the interface pointer, so it never reads this form's members
    // while the GUI thread changes them.
    TSmsInterface *sms = &m_sms;
    const quint64 generation = m_generation;
    const TStatPeriod period = m_period;
    Jobs::RunThenCallback(
        this,
        [sms, generation, period] {
            TFetch f;
            f.generation = generation;
            f.period = period;
            // Both queries run one after the other in the same job; each returns an empty string
            // on success.
            f.reportError = sms->QueryReport(period.FirstDay(), period.LastDay(), f.report);
            f.replyError = sms->QueryReply(period.FirstDay(), period.LastDay(), f.replies);
            return f;
        },
        [this](const TFetch &f) { Fetched(f); });
}

void TFrmStatistics::Fetched(const TFetch &f)
{
    // Cleared first so that StartFetch can run again from here.
    m_fetching = false;
    // This answer belongs to an earlier Load. Example: Load 5 starts a fetch; the user picks
    // another month, so Load 6 increments the generation and StartFetch returns early; answer 5
    // arrives here and starts the fetch for Load 6. A stale page fetches on its next show instead.
    if (f.generation != m_generation) {
        if (!m_stale)
            StartFetch();
        return;
    }
    m_reportError = f.reportError;
    // Each half is kept on its own, so a failed report still lets the replies show.
    if (f.reportError.isEmpty())
        m_delivery = DeliveryStatistics(f.report.rows, f.period);
    m_replyError = f.replyError;
    if (f.replyError.isEmpty())
        m_replies = ReplyStatistics(f.replies.rows, f.period);
    ShowAll();
}

void TFrmStatistics::ShowAll()
{
    // The bars are rebuilt, so the text of a bar that no longer exists is cleared.
    m_ui->lblHover->clear();
    ShowSendChart();
    ShowDeliveryChart();
    ShowReplyChart();
    ShowTable();
}

QChartView *TFrmStatistics::ChartView(TChart chart) const
{
    return m_views[chart];
}

QString TFrmStatistics::EmptyText(TChart chart) const
{
    // A hidden label may still hold an old sentence, so visibility decides.
    return m_empty[chart]->isHidden() ? QString() : m_empty[chart]->text();
}

QString TFrmStatistics::HoverText() const
{
    return m_ui->lblHover->text();
}

void TFrmStatistics::ClearChart(TChart chart, const QString &sentence)
{
    QChart *c = m_charts[chart];
    // removeAllSeries deletes the series. Axes are removed and deleted by hand, because removeAxis
    // gives up ownership without deleting.
    c->removeAllSeries();
    for (QAbstractAxis *axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(QString());
    // Zero forces ThinCaptions to fill the next axis even when its stride matches the old one.
    m_strides[chart] = 0;
    m_empty[chart]->setText(sentence);
    m_empty[chart]->setVisible(!sentence.isEmpty());
    // The legend is hidden while the sentence covers the chart.
    c->legend()->setVisible(sentence.isEmpty());
}

void TFrmStatistics::PlaceBars(TChart chart, QAbstractBarSeries *series, const QList<QBarSet *> &sets)
{
    QChart *c = m_charts[chart];
    qreal top = 0;
    for (int i = 0; i < sets.size(); ++i) {
        QBarSet *set = sets.at(i);
        series->append(set);
        // Each set reports the hovered bucket index, which BucketText turns into that day's or
        // month's numbers.
        connect(set, &QBarSet::hovered, this, [this, chart](bool on, int index) { Hovered(chart, index, on); });
    }
    const bool stacked = qobject_cast<QStackedBarSeries *>(series) != nullptr;
    // The axis top is the tallest bar. Stacked sets add up per bucket, grouped sets take the
    // higher one: values 3 and 5 give 8 stacked and 5 grouped.
    for (int b = 0; b < m_period.BucketCount(); ++b) {
        qreal sum = 0;
        for (QBarSet *set : sets)
            sum = stacked ? sum + set->at(b) : qMax(sum, set->at(b));
        top = qMax(top, sum);
    }
    series->setBarWidth(0.7);
    c->addSeries(series);
    // Bars stand at 0, 1, 2, ...; the captions are placed by ThinCaptions once the chart knows
    // its width, so a narrow chart shows every other day instead of cut-off ones.
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Bars stand on whole numbers, so half a step on each side keeps the first and last bar whole;
    // 31 days give -0.5 to 30.5.
    x->setRange(-0.5, m_period.BucketCount() - 0.5);
    x->setGridLineVisible(false);
    x->setTitleText(S(m_period.ByYear() ? RecordTexts::MonthColumn : RecordTexts::Day));
    c->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    // Placed now from the view's width, since the plot area may not be laid out yet; the queued
    // plotAreaChanged refines it.
    ThinCaptions(chart);
    // Counts are whole: ticks on whole numbers only, so no two labels read the same.
    const TCountScale scale = CountScale(qint64(qCeil(top)));
    auto *y = new QValueAxis;
    y->setRange(0, qreal(scale.Max()));
    y->setTickCount(scale.steps + 1);
    // Two fixed spaces in front (the labels are rich text): with one-digit labels the axis is
    // narrower than the room the chart keeps for "..." and it cuts the axis title to an ellipsis.
    y->setLabelFormat(u"&nbsp;&nbsp;%.0f"_s);
    y->setTitleText(chart == ChartReplies ? S(CommonTexts::MessageCount) : u"计费条数"_s);
    c->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    c->setTitle(m_period.Title() + u' ' + kChartTitles[chart]);
}

void TFrmStatistics::ThinCaptions(TChart chart)
{
    QChart *c = m_charts[chart];
    const QList<QAbstractAxis *> axes = c->axes(Qt::Horizontal);
    // Returns when the chart has no category axis, as after ClearChart with a sentence; a queued
    // plotAreaChanged can still arrive then.
    auto *x = axes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis *>(axes.constFirst());
    if (!x)
        return;
    const int count = m_period.BucketCount();
    const QFontMetrics metrics(x->labelsFont());
    int widest = 0;
    for (int b = 0; b < count; ++b)
        widest = qMax(widest, metrics.horizontalAdvance(m_period.BucketCaption(b)));
    const qreal room = widest + kCaptionGap * metrics.horizontalAdvance(u'0');
    // Before the first layout the plot area is empty: the view's width stands in for it.
    const qreal width = c->plotArea().width() > 0 ? c->plotArea().width() : qreal(m_views[chart]->width());
    // Chooses the smallest stride in kCaptionStrides whose captions all fit, and keeps the largest
    // if none fit. Example: 31 days with 30 px per caption in 500 px: stride 1 needs 31*30 = 930,
    // stride 2 needs 16*30 = 480, so every other day is captioned.
    int stride = kCaptionStrides[std::size(kCaptionStrides) - 1];
    for (const int s : kCaptionStrides) {
        if ((count + s - 1) / s * room <= width) {
            stride = s;
            break;
        }
    }
    // Skips the rebuild when the stride is unchanged and captions already exist, so resizes that
    // keep the stride do not redo the axis.
    if (stride == m_strides[chart] && !x->categoriesLabels().isEmpty())
        return;
    m_strides[chart] = stride;
    for (const QString &label : x->categoriesLabels())
        x->remove(label);
    // With labels placed on values, each caption sits at its bucket's position b, and the first
    // category begins at the left edge.
    x->setStartValue(-0.5);
    for (int b = 0; b < count; b += stride)
        x->append(m_period.BucketCaption(b), b);
}

// Checks run in order: a database error first, then an empty period, then four stacked sets per
// bucket. The first set appended is drawn at the bottom of each bar.
void TFrmStatistics::ShowSendChart()
{
    if (!m_sendError.isEmpty()) {
        ClearChart(ChartSend, kDbFailed + m_sendError);
        return;
    }
    if (m_send.IsEmpty()) {
        ClearChart(ChartSend, m_hasSends ? QString(m_period.Title() + u"没有发送记录。"_s) : kNoAccountSends);
        return;
    }
    ClearChart(ChartSend, QString());
    QBarSet *sent = NewSet(S(RecordTexts::Delivered), kGreen);
    QBarSet *failed = NewSet(S(RecordTexts::Failed), kRed);
    QBarSet *unknown = NewSet(S(RecordTexts::Unknown), kGrey);
    QBarSet *unsent = NewSet(S(RecordTexts::Unsent), kUnsentColour);
    for (const TSendBucket &b : std::as_const(m_send.buckets)) {
        sent->append(qreal(b.Sent));
        failed->append(qreal(b.Failed));
        unknown->append(qreal(b.Unknown));
        unsent->append(qreal(b.Unsent));
    }
    PlaceBars(ChartSend, new QStackedBarSeries, {sent, failed, unknown, unsent});
}

void TFrmStatistics::ShowDeliveryChart()
{
    // No figures and no error means the fetch is still running.
    if (!m_delivery) {
        ClearChart(ChartDelivery, m_reportError.isEmpty() ? kFetching : QString(kReportFailed + m_reportError));
        return;
    }
    if (m_delivery->IsEmpty()) {
        ClearChart(ChartDelivery, u"网关没有"_s + m_period.Title() + u"的发送报告。"_s);
        return;
    }
    ClearChart(ChartDelivery, QString());
    QBarSet *delivered = NewSet(u"成功"_s, kGreen);
    QBarSet *failed = NewSet(u"失败"_s, kRed);
    QBarSet *unknown = NewSet(u"未知"_s, kGrey);
    auto *rate = new QLineSeries;
    rate->setName(S(RecordTexts::SuccessRate));
    rate->setColor(kOrange);
    rate->setPointsVisible(true);
    for (int b = 0; b < m_delivery->buckets.size(); ++b) {
        const TDeliveryBucket &d = m_delivery->buckets.at(b);
        delivered->append(qreal(d.Delivered));
        failed->append(qreal(d.Failed));
        unknown->append(qreal(d.Unknown));
        // Buckets without a rate get no point, so the line skips them instead of dropping to zero.
        if (const std::optional<double> r = d.Rate())
            rate->append(b, *r);
    }
    PlaceBars(ChartDelivery, new QStackedBarSeries, {delivered, failed, unknown});
    QChart *c = m_charts[ChartDelivery];
    c->addSeries(rate);
    auto *percent = new QValueAxis;
    percent->setRange(0, 100);
    percent->setLabelFormat(u"%.0f%"_s);
    percent->setTitleText(S(RecordTexts::SuccessRate));
    c->addAxis(percent, Qt::AlignRight);
    // Uses the category axis PlaceBars created, so each point stands over its bar. The rate gets
    // its own 0–100 axis on the right.
    rate->attachAxis(c->axes(Qt::Horizontal).constFirst());
    rate->attachAxis(percent);
    connect(rate, &QLineSeries::hovered, this,
            [this](const QPointF &point, bool on) { Hovered(ChartDelivery, qRound(point.x()), on); });
}

void TFrmStatistics::ShowReplyChart()
{
    if (!m_replies) {
        ClearChart(ChartReplies, m_replyError.isEmpty() ? kFetching : QString(kReplyFailed + m_replyError));
        return;
    }
    // Opt-outs count only when the list was read and holds some; the chart also shows when there
    // are opt-outs but no replies.
    const bool optouts = m_optouts && m_optouts->total > 0;
    if (m_replies->total == 0 && !optouts) {
        ClearChart(ChartReplies, m_period.Title() + u"没有收到回复。"_s);
        return;
    }
    ClearChart(ChartReplies, QString());
    QBarSet *replies = NewSet(S(RecordTexts::ReplyCount), kBlue);
    for (qint64 n : std::as_const(m_replies->buckets))
        replies->append(qreal(n));
    // Beside the replies, the numbers that went on the unsubscribe list those days.
    QList<QBarSet *> sets{replies};
    if (optouts) {
        QBarSet *unsubscribed = NewSet(S(RecordTexts::OptoutCount), kRed);
        for (qint64 n : std::as_const(m_optouts->buckets))
            unsubscribed->append(qreal(n));
        sets << unsubscribed;
    }
    // The sets are grouped rather than stacked, so replies and opt-outs stand side by side.
    PlaceBars(ChartReplies, new QBarSeries, sets);
    // Replies without a time fit no bucket, so their count is added to the title instead.
    if (m_replies->undated > 0)
        m_charts[ChartReplies]->setTitle(m_charts[ChartReplies]->title() + u"（另有"_s +
                                         QString::number(m_replies->undated) + u"条回复没有时间）"_s);
}

void TFrmStatistics::ShowTable()
{
    // Gateway parts that have not arrived or have failed are passed as null. The result is kept in
    // m_table for the table export.
    m_table = TStatisticsTable::Build(m_period, m_send, m_delivery ? &*m_delivery : nullptr,
                                      m_replies ? &*m_replies : nullptr, m_optouts ? &*m_optouts : nullptr);
    m_ui->grdStatistics->clear();
    m_ui->grdStatistics->setColumnCount(int(m_table.header.size()));
    m_ui->grdStatistics->setHorizontalHeaderLabels(m_table.header);
    m_ui->grdStatistics->setRowCount(int(m_table.rows.size()));
    for (int r = 0; r < m_table.rows.size(); ++r) {
        const QStringList &cells = m_table.rows.at(r);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // The first column (the day or month) is aligned left, and the counts are aligned
            // right.
            item->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
            m_ui->grdStatistics->setItem(r, c, item);
        }
    }
    m_ui->grdStatistics->resizeColumnsToContents();
}

QString TFrmStatistics::BucketText(TChart chart, int bucket) const
{
    // The bound on m_send.buckets holds for every chart, because the date text and the send
    // figures are indexed by the same bucket.
    if (bucket < 0 || bucket >= m_period.BucketCount() || bucket >= m_send.buckets.size())
        return {};
    // By year, the text is the year plus the month's caption. By month, it is month and day: month
    // 3, bucket 4 gives 3 + month + 5 + day.
    const QString when =
        m_period.ByYear()
            ? QString(QString::number(m_period.year) + S(RecordTexts::Year) + m_period.BucketCaption(bucket))
            : QString(QString::number(m_period.month) + S(RecordTexts::Month) + QString::number(bucket + 1) +
                      S(RecordTexts::Day));
    switch (chart) {
    case ChartSend: {
        const TSendBucket &b = m_send.buckets.at(bucket);
        return when + u"：发送成功 %1 条，发送失败 %2 条，结果未知 %3 条，未发送 %4 条"_s.arg(b.Sent)
                          .arg(b.Failed)
                          .arg(b.Unknown)
                          .arg(b.Unsent);
    }
    case ChartDelivery: {
        if (!m_delivery || bucket >= m_delivery->buckets.size())
            return {};
        const TDeliveryBucket &d = m_delivery->buckets.at(bucket);
        return when + u"：网关发送总量 %1 条，成功 %2 条，失败 %3 条，未知 %4 条，成功率 %5"_s.arg(d.Total)
                          .arg(d.Delivered)
                          .arg(d.Failed)
                          .arg(d.Unknown)
                          .arg(Rate(d.Rate()));
    }
    case ChartReplies:
        if (!m_replies || bucket >= m_replies->buckets.size())
            return {};
        // Opt-out numbers appear only under the same condition that makes ShowReplyChart draw
        // their bars.
        if (m_optouts && bucket < m_optouts->buckets.size() && m_optouts->total > 0)
            return when + u"：回复 %1 条，退订 %2 个号码"_s.arg(m_replies->buckets.at(bucket)).arg(m_optouts->buckets.at(bucket));
        return when + u"：回复 %1 条"_s.arg(m_replies->buckets.at(bucket));
    }
    return {};
}

void TFrmStatistics::Hovered(TChart chart, int bucket, bool on)
{
    // Leaving a bar hides only the tool tip; the hover line keeps the last text, which HoverText
    // returns.
    if (!on) {
        QToolTip::hideText();
        return;
    }
    const QString text = BucketText(chart, bucket);
    m_ui->lblHover->setText(text);
    QToolTip::showText(QCursor::pos(), text, m_views[chart]);
}

void TFrmStatistics::btnExportChartClick()
{
    // The tab index is cast to TChart, so the tab order must match the enum.
    const TChart chart = static_cast<TChart>(m_ui->tabCharts->currentIndex());
    TFileChooser::Request request;
    request.caption = u"导出图表"_s;
    request.fileName = kFilePrefix + m_period.Title() + u'-' + kChartTitles[chart] + u".png"_s;
    request.filter = u"PNG图片(*.png)"_s;
    request.defaultSuffix = u"png"_s;
    const QString path = TFileChooser::Instance().SaveFileName(this, request);
    if (path.isEmpty())
        return;
    // The picture is what the user sees, sentence included, written beside the target first.
    const QImage image = m_ui->tabCharts->currentWidget()->grab().toImage();
    // QSaveFile writes beside the target and replaces it only on commit, so a failed open, encode
    // or commit leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        MsgErr(kExportFailed + file.errorString());
        return;
    }
    MsgInfo(kExportDone);
}

void TFrmStatistics::btnExportTableClick()
{
    TFileChooser::Request request;
    request.caption = u"导出表格"_s;
    request.fileName = kFilePrefix + m_period.Title() + u".xlsx"_s;
    request.filter = S(CommonTexts::XlsxFiles);
    request.defaultSuffix = u"xlsx"_s;
    const QString path = TFileChooser::Instance().SaveFileName(this, request);
    if (path.isEmpty())
        return;
    QString error;
    // Writes the table as it was last shown, gateway figures included only if they had arrived.
    if (!m_table.WriteXlsx(path, &error)) {
        MsgErr(kExportFailed + error);
        return;
    }
    MsgInfo(kExportDone);
}
