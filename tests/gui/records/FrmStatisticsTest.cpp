// The "统计" page inside the real main window, signed in at the loopback gateway (whose demo
// account has a report and replies on 1 and 2 March 2024): a month of sends drawn as bars, the
// gateway's figures with the delivery rate, hovering a bar, an empty month, a gateway that
// fails or answers late, another account, and both exports read back.

#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/FormMain.h"
#include "gui/records/FrmStatistics.h"
#include "gui/records/StatisticsPage.h"

#include "core/app/Clock.h"
#include "core/office/WorkbookReader.h"
#include "core/optout/OptoutStore.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SendRecordStore.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCategoryAxis>
#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QValueAxis>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;
using TChart = TFrmStatistics::TChart;

class StatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override { TClock::SetFixed(QDateTime(QDate(2024, 3, 15), QTime(10, 0))); }
    void TearDown() override { TClock::Reset(); }

    void StartWindow()
    {
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        page = InstallStatistics(*form, env.dm(), env.sms());
        ASSERT_TRUE(StartSignedIn(*form));
        form->resize(1100, 760);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    /// One send of the signed-in account as the send writes it: `sent` recipients accepted in
    /// one batch and `failed` refused in the next, one unit each, both submitted at `time`.
    void StoreSend(const QString &time, int sent, int failed)
    {
        TDataModule1 &dm = env.dm();
        TSendRecordStore(dm).CreateTmpSmsRecordDetails();
        Statement tmp(dm.Db(), u"insert into tmpSmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,"
                                "SmsNote) values(0,'',0,1,?,'')"_s);
        for (int i = 0; i < sent + failed; ++i) {
            tmp.reset();
            tmp.bind(1, u"1380013%1"_s.arg(i, 4, 10, QLatin1Char('0')));
            ASSERT_TRUE(tmp.exec()) << tmp.errorText().toStdString();
        }
        TSendJournal journal(dm.Db());
        qint64 id = 0;
        qint64 first = 0;
        ASSERT_TRUE(journal.Begin(dm.UserId, u"1"_s, u"t"_s, sent + failed, QString(), QString(), id, first));
        for (const auto &[count, accepted] : {std::pair{sent, true}, std::pair{failed, false}}) {
            if (count == 0)
                continue;
            ASSERT_TRUE(journal.Submitting(id, first, first + count - 1, count, time));
            ASSERT_TRUE(journal.Answered(id, first, first + count - 1, count, accepted));
            first += count;
        }
        ASSERT_TRUE(journal.End(id, TSendState::Done));
    }

    void OpenPage()
    {
        Click(form->findChild<QWidget *>(u"lblStatistics"_s));
        ASSERT_TRUE(page->isVisible());
        ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
    }

    QChart *Chart(TChart c) { return page->ChartView(c)->chart(); }

    /// Values of bar set `name` of chart `c`; empty when the chart has no such set.
    QList<qreal> Bars(TChart c, const QString &name)
    {
        for (QAbstractSeries *s : Chart(c)->series()) {
            if (auto *bars = qobject_cast<QAbstractBarSeries *>(s)) {
                for (QBarSet *set : bars->barSets()) {
                    if (set->label() == name) {
                        QList<qreal> values;
                        for (int i = 0; i < set->count(); ++i)
                            values << set->at(i);
                        return values;
                    }
                }
            }
        }
        return {};
    }

    /// Chooses month `index` (0 = 一月) in the month box with the keyboard, as a user would.
    void ChooseMonth(int index)
    {
        auto *box = page->findChild<QComboBox *>(u"cmbMonth"_s);
        box->setFocus();
        while (box->currentIndex() != index)
            QTest::keyClick(box, box->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }

    TGuiTestEnv env;
    std::unique_ptr<TFormMain> form;
    TFrmStatistics *page = nullptr;
};

TEST_F(StatisticsTest, AMonthOfSendsWithTheGatewaysReportAndReplies)
{
    StartWindow();
    StoreSend(u"2024-03-02 10:00:00"_s, 5, 1);
    StoreSend(u"2024-03-02 16:00:00"_s, 2, 0);
    StoreSend(u"2024-03-14 09:00:00"_s, 3, 0);
    StoreSend(u"2024-02-29 09:00:00"_s, 9, 0); // the month before
    // Two numbers unsubscribed on 2 March.
    ASSERT_EQ(TOptoutStore(env.dm().Db(), env.dm().UserId)
                  .Add({u"13800000001"_s, u"13800000002"_s}, OptoutSource::Manual(),
                       QDateTime(QDate(2024, 3, 2), QTime(20, 0))),
              2);
    OpenPage();

    EXPECT_EQ(page->Period().year, 2024);
    EXPECT_EQ(page->Period().month, 3);
    EXPECT_EQ(page->EmptyText(TFrmStatistics::ChartSend), QString());
    const QList<qreal> sent = Bars(TFrmStatistics::ChartSend, u"发送成功"_s);
    ASSERT_EQ(sent.size(), 31);
    EXPECT_EQ(sent.at(1), 7);
    EXPECT_EQ(sent.at(13), 3);
    EXPECT_EQ(Bars(TFrmStatistics::ChartSend, u"发送失败"_s).at(1), 1);

    // The gateway's demo report: 120 (118 delivered) on 1 March, 80 (all delivered) on 2 March.
    EXPECT_EQ(page->EmptyText(TFrmStatistics::ChartDelivery), QString());
    EXPECT_EQ(Bars(TFrmStatistics::ChartDelivery, u"成功"_s).mid(0, 3), (QList<qreal>{118, 80, 0}));
    QLineSeries *rate = nullptr;
    for (QAbstractSeries *s : Chart(TFrmStatistics::ChartDelivery)->series())
        rate = rate ? rate : qobject_cast<QLineSeries *>(s);
    ASSERT_NE(rate, nullptr);
    ASSERT_EQ(rate->count(), 2); // only days with a total have a rate
    EXPECT_NEAR(rate->at(0).y(), 100.0 * 118 / 120, 1e-9);
    EXPECT_EQ(Bars(TFrmStatistics::ChartReplies, u"回复数"_s).mid(0, 3), (QList<qreal>{1, 1, 0}));
    EXPECT_EQ(Bars(TFrmStatistics::ChartReplies, u"退订数"_s).mid(0, 3), (QList<qreal>{0, 2, 0}));

    const TStatisticsTable &table = page->Table();
    EXPECT_EQ(table.rows.at(1),
              (QStringList{u"2024-03-02"_s, u"7"_s, u"1"_s, u"0"_s, u"0"_s, u"80"_s, u"80"_s, u"0"_s, u"0"_s,
                           u"100.0%"_s, u"1"_s, u"2"_s}));
    EXPECT_EQ(table.rows.constLast().mid(0, 6), (QStringList{u"合计"_s, u"10"_s, u"1"_s, u"0"_s, u"0"_s, u"200"_s}));

    // Hovering the bar of 2 March shows its numbers.
    QChartView *view = page->ChartView(TFrmStatistics::ChartSend);
    QChart *chart = view->chart();
    const QPointF bar = chart->mapToPosition(QPointF(1, 4), chart->series().constFirst());
    const QPoint at = view->mapFromScene(chart->mapToScene(bar));
    QTest::mouseMove(view->viewport(), at);
    ASSERT_TRUE(WaitFor([this] { return !page->HoverText().isEmpty(); }, 3000));
    EXPECT_EQ(page->HoverText(), u"3月2日：发送成功 7 条，发送失败 1 条，结果未知 0 条，未发送 0 条"_s);

    // Both exports, read back.
    const QString png = env.DataDir() + u"/chart.png"_s;
    const QString xlsx = env.DataDir() + u"/table.xlsx"_s;
    env.files.answers = {png, xlsx};
    Click(page->findChild<QPushButton *>(u"btnExportChart"_s));
    Click(page->findChild<QPushButton *>(u"btnExportTable"_s));
    ASSERT_EQ(env.files.requests.size(), 2);
    EXPECT_EQ(env.files.requests.at(0).fileName, u"短信统计-2024年3月-发送量.png"_s);
    EXPECT_EQ(env.messages.Texts(Kind::Info), (QStringList{u"导出文件完成！"_s, u"导出文件完成！"_s}));
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
    QString error;
    std::unique_ptr<TWorkbookReader> book = OpenWorkbook(xlsx, error);
    ASSERT_TRUE(book && book->SelectSheet(0)) << error.toStdString();
    EXPECT_EQ(book->LastRow(), 32);
    EXPECT_EQ(book->CellText(2, 0), u"2024-03-02"_s);
    EXPECT_EQ(book->CellText(2, 1), u"7"_s);
}

TEST_F(StatisticsTest, EmptyMonthsFailuresAndLateAnswersNeverLeaveAStaleChart)
{
    StartWindow();
    StoreSend(u"2024-03-02 10:00:00"_s, 5, 0);
    OpenPage();
    ASSERT_EQ(page->EmptyText(TFrmStatistics::ChartSend), QString());

    // April: nothing sent, nothing reported, nothing replied; every chart says so.
    ChooseMonth(3);
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
    EXPECT_EQ(page->EmptyText(TFrmStatistics::ChartSend), u"2024年4月没有发送记录。"_s);
    EXPECT_EQ(page->EmptyText(TFrmStatistics::ChartDelivery), u"网关没有2024年4月的发送报告。"_s);
    EXPECT_EQ(page->EmptyText(TFrmStatistics::ChartReplies), u"2024年4月没有收到回复。"_s);
    for (TChart c : {TFrmStatistics::ChartSend, TFrmStatistics::ChartDelivery, TFrmStatistics::ChartReplies})
        EXPECT_TRUE(Chart(c)->series().isEmpty());

    // Back to March while the gateway answers late: until it answers, its charts show no
    // figures of April or of any other month.
    env.gateway()->FailNext(TSimFault{TSimFault::Kind::Delay, 600, {}});
    ChooseMonth(2);
    EXPECT_TRUE(page->IsFetching());
    EXPECT_EQ(page->EmptyText(TFrmStatistics::ChartDelivery), u"正在从网关获取数据，请稍候..."_s);
    EXPECT_TRUE(Chart(TFrmStatistics::ChartDelivery)->series().isEmpty());
    EXPECT_EQ(Bars(TFrmStatistics::ChartSend, u"发送成功"_s).at(1), 5);
    // A further choice while that request runs: only the last one's figures are shown.
    page->findChild<QRadioButton *>(u"optYear"_s)->click();
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
    ASSERT_TRUE(page->Period().ByYear());
    EXPECT_EQ(Bars(TFrmStatistics::ChartDelivery, u"成功"_s).size(), 12);
    EXPECT_EQ(Bars(TFrmStatistics::ChartDelivery, u"成功"_s).at(2), 198);
    page->findChild<QRadioButton *>(u"optMonth"_s)->click();
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));

    // The gateway refuses: the sentence says why, the local chart still shows the sends.
    env.gateway()->FailAll({TSimFault::Kind::Status, -1, {}});
    Click(page->findChild<QPushButton *>(u"btnSum"_s));
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
    env.gateway()->ClearFaults();
    EXPECT_TRUE(page->EmptyText(TFrmStatistics::ChartDelivery).startsWith(u"获取发送报告失败>>"_s))
        << page->EmptyText(TFrmStatistics::ChartDelivery).toStdString();
    EXPECT_TRUE(page->EmptyText(TFrmStatistics::ChartReplies).startsWith(u"获取回复短信失败>>"_s));
    EXPECT_TRUE(Chart(TFrmStatistics::ChartDelivery)->series().isEmpty());
    EXPECT_EQ(Bars(TFrmStatistics::ChartSend, u"发送成功"_s).at(1), 5);
    EXPECT_EQ(page->Table().rows.at(1).at(5), QString()); // no gateway figures, not zeros
    EXPECT_TRUE(env.messages.shown.isEmpty());

    // An account that never sent from this computer.
    env.dm().UserId = env.dm().UserId + 1;
    page->Load();
    EXPECT_EQ(page->EmptyText(TFrmStatistics::ChartSend), u"当前帐号还没有发送记录。"_s);
    EXPECT_TRUE(Chart(TFrmStatistics::ChartSend)->series().isEmpty());
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
}

// The axes read right at every scale, from a single unit to a hundred thousand, for a month and
// for a year: whole numbers on the count axis, each once; the axis titles whole; the day labels
// thinned instead of cut off.
TEST_F(StatisticsTest, AxesReadRightAtEveryScale)
{
    StartWindow();
    form->resize(1024, 700);
    StoreSend(u"2024-01-05 10:00:00"_s, 1, 0);
    StoreSend(u"2024-02-10 10:00:00"_s, 6, 1);
    for (int day = 1; day <= 31; ++day)
        StoreSend(u"2024-03-%1 10:00:00"_s.arg(day, 2, 10, QLatin1Char('0')), 1, 0);
    StoreSend(u"2024-03-20 11:00:00"_s, 100000, 0);
    OpenPage();

    const QString shots = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    const struct
    {
        const char *name;
        int month; // 0: the year
        qreal top;
    } views[] = {{"month-1", 1, 1}, {"month-7", 2, 7}, {"month-100000", 3, 100001}, {"year", 0, 100031}};
    for (const auto &v : views) {
        SCOPED_TRACE(v.name);
        if (v.month == 0) {
            Click(page->findChild<QRadioButton *>(u"optYear"_s));
        } else {
            ChooseMonth(v.month - 1);
            Click(page->findChild<QPushButton *>(u"btnSum"_s));
        }
        ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
        QChart *chart = Chart(TFrmStatistics::ChartSend);
        ASSERT_FALSE(chart->series().isEmpty());
        // The queued relabelling after the layout.
        QTest::qWait(50);
        QCoreApplication::processEvents();

        auto *y = qobject_cast<QValueAxis *>(chart->axes(Qt::Vertical).value(0));
        ASSERT_NE(y, nullptr);
        const qreal step = (y->max() - y->min()) / (y->tickCount() - 1);
        EXPECT_GE(step, 1.0);
        EXPECT_EQ(step, qRound64(step)) << "a tick between whole numbers repeats a label";
        EXPECT_GE(y->max(), v.top);
        EXPECT_FALSE(y->labelsTruncated());

        auto *x = qobject_cast<QCategoryAxis *>(chart->axes(Qt::Horizontal).value(0));
        ASSERT_NE(x, nullptr);
        EXPECT_FALSE(x->labelsTruncated()) << x->categoriesLabels().join(u' ').toStdString();
        EXPECT_GE(x->count(), v.month == 0 ? 6 : 4) << "too few labels to read the days by";
        EXPECT_EQ(x->categoriesLabels().value(0), v.month == 0 ? u"1月"_s : u"1"_s);

        // The axis titles are on the chart whole, not cut to "⋮" or "…".
        QStringList texts;
        for (QGraphicsItem *item : page->ChartView(TFrmStatistics::ChartSend)->scene()->items()) {
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                texts << text->toPlainText();
        }
        for (const QString &title : {y->titleText(), x->titleText()})
            EXPECT_TRUE(texts.contains(title)) << title.toStdString() << " among " << texts.join(u'|').toStdString();

        if (!shots.isEmpty())
            form->grab().save(shots + u"/statistics-"_s + QString::fromLatin1(v.name) + u".png"_s);
    }
}

// Not a check: writes pictures of the page for a person to look at, when asked to.
TEST_F(StatisticsTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TELVORO_SCREENSHOT_DIR to write screenshots";
    StartWindow();
    form->resize(1100, 760);
    // A month of sends: most days, some refusals, one send stopped in its third batch.
    for (int day = 1; day <= 15; ++day) {
        if (day % 6 == 0)
            continue;
        const QString date = u"2024-03-%1"_s.arg(day, 2, 10, QLatin1Char('0'));
        StoreSend(date + u" 09:30:00"_s, 40 + (day * 37) % 90, day % 4 == 0 ? 6 : 1);
        if (day % 3 == 0)
            StoreSend(date + u" 15:10:00"_s, 25, 0);
    }
    OpenPage();
    QTest::qWait(300);
    form->grab().save(dir + u"/statistics-month.png"_s);
    page->findChild<QTabWidget *>(u"tabCharts"_s)->setCurrentIndex(TFrmStatistics::ChartDelivery);
    QTest::qWait(200);
    form->grab().save(dir + u"/statistics-month-delivery.png"_s);
    page->findChild<QTabWidget *>(u"tabCharts"_s)->setCurrentIndex(TFrmStatistics::ChartSend);

    ChooseMonth(4);
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
    QTest::qWait(200);
    form->grab().save(dir + u"/statistics-empty-month.png"_s);

    ChooseMonth(2);
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
    env.gateway()->FailAll({TSimFault::Kind::Status, -1, {}});
    Click(page->findChild<QPushButton *>(u"btnSum"_s));
    ASSERT_TRUE(WaitFor([this] { return !page->IsFetching(); }));
    env.gateway()->ClearFaults();
    page->findChild<QTabWidget *>(u"tabCharts"_s)->setCurrentIndex(TFrmStatistics::ChartDelivery);
    QTest::qWait(200);
    form->grab().save(dir + u"/statistics-gateway-failure.png"_s);
}

} // namespace
