// The records page and the bill query inside the real main window, signed in at the loopback
// gateway: today's sends and their details, timed sends, deleting, resending, replies sent to
// the normal tab, the bill with its totals, and exports read back as workbooks.

#include "gui/GuiTestEnv.h"
#include "gui/ItemViewInput.h"
#include "gui/SignedInWindow.h"
#include "ModelWatch.h"

#include "gui/app/FormMain.h"
#include "gui/records/DlgQueryReport.h"
#include "gui/records/FrmSmsRecords.h"
#include "gui/records/RecordsPage.h"
#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/FrmSendSmsVar.h"
#include "gui/sending/SendPage.h"

#include "core/app/Clock.h"
#include "core/office/WorkbookReader.h"
#include "core/records/SqlChunkModel.h"
#include "core/sending/SendJournal.h"
#include "core/sending/SendRecordStore.h"
#include "core/sending/SendSession.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;

/// Whether every shown cell of `field` in the first rows holds its whole text on one line.
bool FitsOnOneLine(QTableView *view, const TSqlChunkModel &model, int column)
{
    const QFontMetrics fm = view->fontMetrics();
    for (int r = 0; r < qMin(model.rowCount(), 20); ++r) {
        if (model.IsGroupRow(r))
            continue;
        const QString text = model.index(r, column).data().toString();
        if (fm.horizontalAdvance(text) + 8 > view->columnWidth(column))
            return false;
    }
    return true;
}

const QString kA = u"13800138000"_s;
const QString kB = u"13900139000"_s;
const QString kC = u"13700137000"_s;

class SmsRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override { TClock::SetFixed(QDateTime(QDate(2024, 3, 15), QTime(10, 0))); }
    void TearDown() override
    {
        QGuiApplication::clipboard()->clear();
        TClock::Reset();
    }

    void StartWindow()
    {
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        normal = InstallSendSmsNormal(*form, env.dm(), env.sms());
        if (withVarTab)
            var = InstallSendSmsVar(*form, env.dm(), env.sms());
        windows = InstallSmsRecords(*form, env.dm(), env.sms());
        page = windows.page;
        ASSERT_TRUE(StartSignedIn(*form));
        form->resize(1100, 720);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    /// A send stored the way the sending page stores it; its record id. `accepted` numbers
    /// from the first are marked successful.
    qint64 StoreSend(const QString &type, const QString &text, const QStringList &numbers, int accepted,
                     const QString &timerTime = QString())
    {
        TDataModule1 &dm = env.dm();
        TSendRecordStore(dm).CreateTmpSmsRecordDetails();
        QList<TSmsBatch> batches;
        int count = 0;
        const int units = TSendRecordStore(dm).CalNormalSmsCostCount(text, numbers, batches, count);
        const qint64 id = TSendRecordStore(dm).SaveSmsRecord(type, text, units, QString(), timerTime);
        EXPECT_GT(id, 0);
        EXPECT_TRUE(TSendRecordStore(dm).SaveSmsRecordDetails(id, accepted * (units / qMax(1, count)), 1, accepted));
        return id;
    }

    /// A send a killed process left behind, as the journal wrote it: `accepted` recipients
    /// accepted, then `unknown` submitted without an answer, `refused` refused, and the rest
    /// never submitted (one unit each). The next start marks it interrupted.
    qint64 StoreInterruptedSend(const QString &text, const QStringList &numbers, int accepted, int unknown,
                                int refused)
    {
        TDataModule1 &dm = env.dm();
        TSendRecordStore(dm).CreateTmpSmsRecordDetails();
        QList<TSmsBatch> batches;
        int count = 0;
        const int units = TSendRecordStore(dm).CalNormalSmsCostCount(text, numbers, batches, count);
        TSendJournal journal(dm.Db());
        qint64 id = 0;
        qint64 first = 0;
        EXPECT_TRUE(journal.Begin(dm.UserId, u"1"_s, text, units, QString(), QString(), id, first));
        const QString now = u"2024-03-15 10:00:00"_s;
        qint64 next = first;
        const auto submit = [&](int n, std::optional<bool> answer) {
            if (n == 0)
                return;
            EXPECT_TRUE(journal.Submitting(id, next, next + n - 1, n, now));
            if (answer) {
                EXPECT_TRUE(journal.Answered(id, next, next + n - 1, n, *answer));
            }
            next += n;
        };
        submit(accepted, true);
        submit(refused, false);
        submit(unknown, std::nullopt);
        EXPECT_EQ(TSendSession::RecoverInterrupted(dm), 1);
        return id;
    }
    /// The text shown in the records list at `row` under the column captioned `caption`.
    QString Shown(int row, const QString &caption) const
    {
        for (int c = 0; c < Records().columnCount(); ++c) {
            if (Records().headerData(c, Qt::Horizontal).toString() == caption)
                return Records().index(row, c).data().toString();
        }
        ADD_FAILURE() << "no column " << caption.toStdString();
        return QString();
    }

    template <class T> T *W(const char *name) const
    {
        T *w = page->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAction *Action(const char *name) const
    {
        return page->findChild<QAction *>(QString::fromLatin1(name));
    }
    TSqlChunkModel &Records() const { return *page->RecordsModel(); }
    QStringList Column(const TSqlChunkModel &model, const QString &field) const
    {
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (!model.IsGroupRow(r))
                out << model.Value(r, field).toString();
        }
        return out;
    }
    void SelectRow(int row)
    {
        QTableView *grid = W<QTableView>("DBGridEh1");
        grid->setCurrentIndex(Records().index(row, 1));
    }
    /// Opens the records menu as a right click would and runs `action`.
    void Run(const char *action)
    {
        page->PopupMenu1Popup();
        QAction *a = Action(action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    qint64 Scalar(const QString &sql, qint64 id)
    {
        Statement q(env.dm().Db(), sql);
        q.bind(1, id);
        return q.step() ? q.columnInt(0) : -1;
    }
    void SetDates(const QDate &from, const QDate &to)
    {
        W<QDateEdit>("dtStart")->setDate(from);
        W<QDateEdit>("dtEnd")->setDate(to);
    }
    /// Every row of the first sheet of workbook `path`.
    static QList<QStringList> ReadBack(const QString &path)
    {
        QString error;
        auto book = OpenWorkbook(path, error);
        EXPECT_TRUE(book) << error.toStdString();
        QList<QStringList> rows;
        if (!book || !book->SelectSheet(0))
            return rows;
        for (int r = 0; r <= book->LastRow(); ++r) {
            QStringList cells;
            for (int c = 0; c <= book->LastCol(); ++c)
                cells << book->CellText(r, c);
            rows << cells;
        }
        return rows;
    }

    TGuiTestEnv env;
    std::unique_ptr<TFormMain> form;
    TFrmSendSmsNormal *normal = nullptr;
    bool withVarTab = false;
    TFrmSendSmsVar *var = nullptr;
    TRecordsWindows windows;
    TFrmSmsRecords *page = nullptr;
};

TEST_F(SmsRecordsTest, TodaysSendsAndTheirDetails)
{
    StartWindow();
    StoreSend(u"1"_s, u"早上好，它's 新品"_s, {kA, kB, kC}, 2);
    TClock::Advance(60000);
    StoreSend(u"2"_s, u"变量"_s, {kA}, 1);
    StoreSend(u"1"_s, u"定时"_s, {kA}, 1, u"2024-03-16 09:00:00"_s);
    env.dm().UserId += 1; // a send of another account on this computer
    StoreSend(u"1"_s, u"别人的"_s, {kA}, 1);
    env.dm().UserId -= 1;
    TClock::SetFixed(QDateTime(QDate(2024, 3, 14), QTime(10, 0)));
    StoreSend(u"1"_s, u"昨天"_s, {kA}, 1);
    TClock::SetFixed(QDateTime(QDate(2024, 3, 15), QTime(11, 0)));

    form->ShowTodayRecords();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSmsRecords);
    EXPECT_EQ(W<QDateEdit>("dtStart")->date(), QDate(2024, 3, 15));
    EXPECT_EQ(Column(Records(), u"SmsNote"_s), (QStringList{u"变量"_s, u"早上好，它's 新品"_s}));
    EXPECT_EQ(Column(Records(), u"SendType"_s), (QStringList{u"变量短信"_s, u"普通短信"_s}));
    EXPECT_EQ(Column(Records(), u"RefusedCount"_s), (QStringList{u"0"_s, u"1"_s}));
    EXPECT_EQ(Column(Records(), u"FailCount"_s), (QStringList{u"0"_s, u"0"_s}));
    EXPECT_EQ(Records().headerData(1, Qt::Horizontal).toString(), u"发送时间"_s);

    // Double click opens the details of the current send; the text with a quote still loads.
    SelectRow(1);
    EXPECT_FALSE(W<QWidget>("pnlDetail")->isVisible());
    page->DBGridEh1DblClick();
    EXPECT_TRUE(W<QWidget>("pnlDetail")->isVisible());
    EXPECT_EQ(W<QLabel>("lblShowDetail")->text(), u">"_s);
    TSqlChunkModel &details = *page->DetailsModel();
    EXPECT_EQ(Column(details, u"MobileNumber"_s), (QStringList{kA, kB, kC}));
    EXPECT_EQ(Column(details, u"Success"_s), (QStringList{u"发送成功"_s, u"发送成功"_s, u"发送失败"_s}));
    EXPECT_EQ(Column(details, u"Note"_s).value(2), u"早上好，它's 新品"_s);
    EXPECT_EQ(W<QPlainTextEdit>("memSmsNote")->toPlainText(), u"早上好，它's 新品"_s);
    Run("mnuCopySmsNote");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"早上好，它's 新品"_s);

    W<QLineEdit>("edtMobileNumberDetail")->setText(u" 0137 "_s);
    Click(W<QPushButton>("btnQueryDetail"));
    EXPECT_EQ(Column(details, u"MobileNumber"_s), QStringList{kC});
    // Another send resets the filter.
    SelectRow(0);
    EXPECT_TRUE(W<QLineEdit>("edtMobileNumberDetail")->text().isEmpty());
    EXPECT_EQ(Column(details, u"MobileNumber"_s), QStringList{kA});

    // The timed send shows on the timed tab, submitted until its moment has passed.
    W<QTabBar>("suiTabControl1")->setCurrentIndex(1);
    EXPECT_FALSE(W<QWidget>("pnlDetail")->isVisible());
    EXPECT_EQ(Column(Records(), u"SmsNote"_s), QStringList{u"定时"_s});
    EXPECT_EQ(Records().headerData(2, Qt::Horizontal).toString(), u"定时时间"_s);
    page->lblShowDetailClick();
    EXPECT_EQ(Column(details, u"Success"_s), QStringList{u"已提交"_s});
    TClock::SetFixed(QDateTime(QDate(2024, 3, 16), QTime(9, 0, 1)));
    page->Load(); // the panel stays open and reads the details again
    ASSERT_TRUE(W<QWidget>("pnlDetail")->isVisible());
    EXPECT_EQ(Column(details, u"Success"_s), QStringList{u"发送成功"_s});

    // The number tab finds every send to one number of this account, by day.
    W<QTabBar>("suiTabControl1")->setCurrentIndex(2);
    EXPECT_TRUE(W<QWidget>("pnlQueryNumber")->isVisible());
    EXPECT_FALSE(W<QWidget>("pnlQueryNormal")->isVisible());
    W<QLineEdit>("edtSearchNumber")->setText(kA);
    Click(W<QPushButton>("btnQueryNumber"));
    EXPECT_EQ(Column(Records(), u"SmsNote"_s),
              (QStringList{u"定时"_s, u"变量"_s, u"早上好，它's 新品"_s, u"昨天"_s}));
    EXPECT_TRUE(Records().IsGroupRow(0));
    EXPECT_EQ(W<QTableView>("DBGridEh1")->columnSpan(0, 0), Records().columnCount());

    // Dates in the wrong order are refused on every tab.
    env.messages.Clear();
    SetDates(QDate(2024, 3, 15), QDate(2024, 3, 14));
    Click(W<QPushButton>("btnQueryNumber"));
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"结束日期应大于等于起始日期！"_s});
}

TEST_F(SmsRecordsTest, DeleteAsksAndRemovesTheSendWithItsDetails)
{
    StartWindow();
    const qint64 keep = StoreSend(u"1"_s, u"保留"_s, {kA}, 1);
    TClock::Advance(1000);
    const qint64 gone = StoreSend(u"1"_s, u"删除"_s, {kA, kB}, 2);
    form->ShowTodayRecords();
    ASSERT_EQ(Column(Records(), u"ID"_s), (QStringList{QString::number(gone), QString::number(keep)}));
    SelectRow(0);

    env.messages.queuedAnswers = {false};
    Run("mnuDeleteRecord");
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{u"确认要删除当前记录吗？"_s});
    EXPECT_EQ(Records().DataRowCount(), 2);

    Run("mnuDeleteRecord");
    EXPECT_EQ(Column(Records(), u"ID"_s), QStringList{QString::number(keep)});
    EXPECT_EQ(Scalar(u"select count(*) from SmsRecordDetails where RecordId=?"_s, gone), 0);
    EXPECT_EQ(Scalar(u"select count(*) from SmsRecords where ID=?"_s, gone), 0);
    EXPECT_EQ(Scalar(u"select count(*) from SmsRecordDetails where RecordId=?"_s, keep), 1);

    // The menu fits the tab: no delete or copy outside the send lists.
    W<QTabBar>("suiTabControl1")->setCurrentIndex(4);
    page->PopupMenu1Popup();
    EXPECT_FALSE(Action("mnuDeleteRecord")->isVisible());
    EXPECT_FALSE(Action("mnuCopySmsNote")->isVisible());
    EXPECT_FALSE(Action("mnuResendSms")->isVisible());
    EXPECT_TRUE(Action("mnuExportRecords")->isVisible());
}

TEST_F(SmsRecordsTest, ResendPutsTheNumbersBackOnTheNormalTab)
{
    StartWindow();
    const qint64 var = StoreSend(u"2"_s, u"变量短信"_s, {kC}, 1);
    TClock::Advance(1000);
    StoreSend(u"1"_s, u"再发一次"_s, {kA, kB, kA}, 3);
    form->ShowTodayRecords();
    ASSERT_EQ(Records().DataRowCount(), 2);

    SelectRow(1);
    page->PopupMenu1Popup();
    EXPECT_FALSE(Action("mnuResendSms")->isEnabled()) << "a variable send " << var << " cannot be resent";

    SelectRow(0);
    page->PopupMenu1Popup();
    EXPECT_TRUE(Action("mnuResendSms")->isEnabled());
    EXPECT_EQ(Action("mnuResendSms")->text(), u"短信重发"_s);
    Action("mnuResendSms")->trigger();
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    ASSERT_TRUE(WaitFor([this] { return !normal->IsLoading(); }));
    EXPECT_EQ(normal->Numbers(), (QStringList{kA, kB}));
    EXPECT_EQ(form->findChild<QPlainTextEdit *>(u"edtSmsNoteNormal"_s)->toPlainText(), u"再发一次"_s);
}

TEST_F(SmsRecordsTest, AnInterruptedSendShowsItsThreeCountsAndResendsEachPartApart)
{
    StartWindow();
    const QString text = u"【小店】春季上新，全场八折，回T退订"_s;
    // Sent, refused, unknown and never submitted, in the order the journal went.
    const QStringList sent = {u"13800000001"_s, u"13800000002"_s};
    const QStringList refused = {u"13800000003"_s};
    const QStringList unknown = {u"13800000004"_s, u"13800000005"_s};
    const QStringList unsent = {u"13800000006"_s, u"13800000007"_s};
    const qint64 var = StoreSend(u"2"_s, u"变量"_s, {kA}, 0);
    TClock::Advance(1000);
    const qint64 id = StoreInterruptedSend(text, sent + refused + unknown + unsent, 2, 2, 1);
    TClock::Advance(1000);
    StoreSend(u"1"_s, u"都成功了"_s, {kA, kB}, 2);
    form->ShowTodayRecords();
    ASSERT_EQ(Column(Records(), u"ID"_s).value(1), QString::number(id));

    // The counts as shown, in units, with the words the details, the statistics and the
    // command line use: refused is "发送失败", never submitted "未发送".
    QTableView *grid = W<QTableView>("DBGridEh1");
    ClickCell(grid, Records().index(1, 1));
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(Shown(1, u"已发送"_s), u"2"_s);
    EXPECT_EQ(Shown(1, u"结果未知"_s), u"2"_s);
    EXPECT_EQ(Shown(1, u"发送失败"_s), u"1"_s);
    EXPECT_EQ(Shown(1, u"未发送"_s), u"2"_s);
    EXPECT_EQ(Shown(1, u"状态"_s), u"已中断"_s);
    EXPECT_EQ(Shown(0, u"发送失败"_s), u"0"_s);
    EXPECT_EQ(Shown(0, u"未发送"_s), u"0"_s);
    EXPECT_EQ(Shown(0, u"状态"_s), QString());
    // A send stored before the batch journal knows only got through or not: not through is
    // refused.
    EXPECT_EQ(Shown(2, u"发送失败"_s), u"1"_s) << "variable send " << var;
    EXPECT_EQ(Shown(2, u"未发送"_s), u"0"_s);

    // Each recipient's state in the details.
    page->DBGridEh1DblClick();
    EXPECT_EQ(Column(*page->DetailsModel(), u"Success"_s),
              (QStringList{u"发送成功"_s, u"发送成功"_s, u"发送失败"_s, u"结果未知"_s, u"结果未知"_s, u"未发送"_s,
                           u"未发送"_s}));

    const QString shots = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QTest::qWait(200);
        form->grab().save(shots + u"/records-interrupted.png"_s);
    }

    // What the menu offers per send: a finished one has nothing left; a variable one has its
    // never-submitted recipient.
    const struct
    {
        int row;
        bool unsentPart;
        bool unknownPart;
    } menus[] = {{0, false, false}, {1, true, true}, {2, true, false}};
    for (const auto &m : menus) {
        SCOPED_TRACE(m.row);
        ClickCell(grid, Records().index(m.row, 1));
        page->PopupMenu1Popup();
        EXPECT_EQ(Action("mnuResendUnsent")->isEnabled(), m.unsentPart);
        EXPECT_EQ(Action("mnuResendUnknown")->isEnabled(), m.unknownPart);
    }

    // The never-submitted and refused recipients go to the normal tab, and its send button
    // submits exactly them.
    ClickCell(grid, Records().index(1, 1));
    Run("mnuResendUnsent");
    EXPECT_TRUE(env.messages.Texts(Kind::Conf).isEmpty());
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    ASSERT_TRUE(WaitFor([this] { return !normal->IsLoading(); }));
    EXPECT_EQ(normal->Numbers(), refused + unsent);
    EXPECT_EQ(form->findChild<QPlainTextEdit *>(u"edtSmsNoteNormal"_s)->toPlainText(), text);
    const int acceptedBefore = env.gateway()->AcceptedCount();
    Click(form->findChild<QPushButton *>(u"btnSendSmsNormal"_s));
    ASSERT_TRUE(WaitFor([this] { return !normal->IsSending(); }, 60000));
    EXPECT_EQ(env.gateway()->AcceptedCount(), acceptedBefore + 1);
    EXPECT_EQ(env.gateway()->AcceptedNumbers().mid(env.gateway()->AcceptedNumbers().size() - 3), refused + unsent);

    // The unknown ones only after a question that says they may have the text already; "no"
    // leaves the sending tab as it was.
    form->Navigate(TFormMain::PageSmsRecords);
    page->Load();
    const int row = int(Column(Records(), u"ID"_s).indexOf(QString::number(id)));
    ASSERT_GE(row, 0);
    ClickCell(grid, Records().index(row, 1));
    env.messages.Clear();
    env.messages.queuedAnswers = {false};
    Run("mnuResendUnknown");
    ASSERT_EQ(env.messages.Texts(Kind::Conf).size(), 1);
    EXPECT_TRUE(env.messages.Texts(Kind::Conf).at(0).contains(u"可能已经收到这条短信"_s));
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSmsRecords);
    EXPECT_TRUE(normal->Numbers().isEmpty());

    env.messages.queuedAnswers = {true};
    if (!shots.isEmpty()) {
        // A picture of the question, as the real box shows it.
        env.messages.onShow = [&](const TRecordingMessages::TShown &shown) {
            QMessageBox box(QMessageBox::Question, u"确认"_s, shown.text, QMessageBox::NoButton, form.get());
            box.addButton(u"确定"_s, QMessageBox::AcceptRole);
            box.addButton(u"取消"_s, QMessageBox::RejectRole);
            box.show();
            QTest::qWait(100);
            box.grab().save(shots + u"/records-resend-unknown-question.png"_s);
        };
    }
    Run("mnuResendUnknown");
    env.messages.onShow = nullptr;
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    ASSERT_TRUE(WaitFor([this] { return !normal->IsLoading(); }));
    EXPECT_EQ(normal->Numbers(), unknown);
    Click(form->findChild<QPushButton *>(u"btnSendSmsNormal"_s));
    ASSERT_TRUE(WaitFor([this] { return !normal->IsSending(); }, 60000));
    EXPECT_EQ(env.gateway()->AcceptedNumbers().mid(env.gateway()->AcceptedNumbers().size() - 2), unknown);
}

// A variable send whose second batch got no answer left its last recipient never submitted:
// "重发未发送的号码" sends that recipient its own stored text from the variable tab.
TEST_F(SmsRecordsTest, TheUnsentPartOfAVariableSendGoesFromTheVariableTabWithItsOwnText)
{
    withVarTab = true;
    StartWindow();
    const QStringList fields{u"手机"_s, u"姓名"_s};
    ASSERT_TRUE(TSendRecordStore(env.dm()).CreateSmsVarTempTable(u"tmpCustomerExcel"_s, fields));
    {
        Statement add(env.dm().Db(), u"insert into tmpCustomerExcel (field1,field2) values(?,?)"_s);
        for (int i = 0; i < 2001; ++i) {
            add.bind(1, u"139%1"_s.arg(i, 8, 10, QLatin1Char('0')));
            add.bind(2, u"客户%1"_s.arg(i));
            ASSERT_TRUE(add.exec());
        }
    }
    env.gateway()->ClearFaults();
    env.gateway()->FailSubmission(2, TSimFault{TSimFault::Kind::AcceptDrop, 0, {}});
    qint64 id = 0;
    {
        TSendSession session(env.dm(), env.sms());
        bool finished = false;
        QObject::connect(&session, &TSendSession::Finished, &session, [&](const TSendResult &r) {
            id = r.RecordId;
            finished = true;
        });
        TSendRequest request;
        request.IsVar = true;
        request.VarTable = u"tmpCustomerExcel"_s;
        request.Variables = fields;
        request.Text = u"{姓名}您好"_s;
        request.ProductIndex = 0;
        ASSERT_FALSE(session.Start(request));
        ASSERT_TRUE(WaitFor([&finished] { return finished; }, 60000));
    }
    env.gateway()->ClearFaults();
    ASSERT_TRUE(TSendRecordStore(env.dm()).CreateSmsVarTempTable(u"tmpCustomerExcel"_s, fields)); // emptied

    form->ShowTodayRecords();
    const int row = int(Column(Records(), u"ID"_s).indexOf(QString::number(id)));
    ASSERT_GE(row, 0);
    ClickCell(W<QTableView>("DBGridEh1"), Records().index(row, 1));
    page->PopupMenu1Popup();
    ASSERT_TRUE(Action("mnuResendUnsent")->isEnabled());
    env.messages.confirmAnswer = true;
    const int before = env.gateway()->SubmissionCount();
    Run("mnuResendUnsent");
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    ASSERT_TRUE(WaitFor([this, before] { return !var->IsSending() && env.gateway()->SubmissionCount() > before; },
                        60000));
    EXPECT_EQ(form->findChild<QTabWidget *>(u"pcSendSms"_s)->currentIndex(), int(TFormMain::SendTabVar));
    EXPECT_EQ(env.gateway()->SubmissionCount(), before + 1);
    TSimRequest last;
    for (const TSimRequest &q : env.gateway()->Requests()) {
        if (q.path == u"/msg/HttpVarSM"_s)
            last = q;
    }
    EXPECT_EQ(last.Param(u"params"_s), u"13900002000,客户2000您好"_s);
    EXPECT_TRUE(env.messages.Texts(Kind::Err).isEmpty()) << env.messages.AllTexts().join(u'|').toStdString();
}

// A send watched on the records page while it runs is shown done when it ends, without 查询,
// and the send the user was looking at stays the current row.
TEST_F(SmsRecordsTest, ASendThatEndsWhileTheListShowsItIsShownDone)
{
    StartWindow();
    StoreSend(u"1"_s, u"早先的短信"_s, {kC}, 1);
    env.gateway()->ClearFaults();
    env.gateway()->FailSubmission(1, TSimFault{TSimFault::Kind::Delay, 1500, {}});
    form->ResendSmsTo(u"【小店】周末八折，回T退订"_s, {kA, kB});
    ASSERT_TRUE(WaitFor([this] { return !normal->IsLoading(); }));
    Click(form->findChild<QPushButton *>(u"btnSendSmsNormal"_s));
    ASSERT_TRUE(WaitFor([] { return TSendSession::Current() && TSendSession::Current()->IsSubmitting(); }));

    form->Navigate(TFormMain::PageSmsRecords);
    ASSERT_EQ(Records().rowCount(), 2);
    EXPECT_EQ(Shown(0, u"状态"_s), u"发送中"_s);
    QTableView *grid = W<QTableView>("DBGridEh1");
    ClickCell(grid, Records().index(0, 1));
    const QString watched = Records().Value(0, u"ID"_s).toString();

    ASSERT_TRUE(WaitFor([this] { return !normal->IsSending(); }, 60000));
    EXPECT_TRUE(WaitFor([this] { return Shown(0, u"状态"_s).isEmpty(); })) << Shown(0, u"状态"_s).toStdString();
    EXPECT_EQ(Shown(0, u"已发送"_s), u"2"_s);
    ASSERT_GE(grid->currentIndex().row(), 0);
    EXPECT_EQ(Records().Value(grid->currentIndex().row(), u"ID"_s).toString(), watched);
}

TEST_F(SmsRecordsTest, TickedRepliesAreSentFromTheNormalTab)
{
    StartWindow();
    form->Navigate(TFormMain::PageSmsRecords);
    W<QTabBar>("suiTabControl1")->setCurrentIndex(3);
    EXPECT_TRUE(W<QCheckBox>("chkCheckAll")->isVisible());
    SetDates(QDate(2024, 3, 1), QDate(2024, 3, 2));

    // A failing gateway: the box names the failure and the list stays as it was. Every
    // request fails meanwhile: a one-shot fault could be taken by the window's own start-up
    // requests, which may still be on their way.
    env.gateway()->FailAll({TSimFault::Kind::Status, -1, {}});
    Click(W<QPushButton>("btnQuery"));
    ASSERT_TRUE(WaitFor([this] { return !page->IsBusy(); }));
    env.gateway()->ClearFaults();
    ASSERT_EQ(env.messages.Texts(Kind::Info).size(), 1)
        << env.messages.AllTexts().join(u'|').toStdString() << " requests=" << env.gateway()->Requests().size()
        << " enabled=" << W<QPushButton>("btnQuery")->isEnabled();
    EXPECT_TRUE(env.messages.Texts(Kind::Info).at(0).startsWith(u"获取回复短信失败>>"_s));
    EXPECT_EQ(Records().rowCount(), 0);

    env.messages.Clear();
    Click(W<QPushButton>("btnQuery"));
    ASSERT_TRUE(WaitFor([this] { return !page->IsBusy(); }));
    // One of the demo replies asks to unsubscribe: its sender goes on the list, said in one line.
    EXPECT_EQ(env.messages.AllTexts(), QStringList{u"已将1个回复退订的号码加入退订名单。"_s});
    // The gateway's lines are sender, receiving number, time, text: the customers who replied
    // are the mobile numbers, the account's access number is the receiving one.
    EXPECT_EQ(Column(Records(), u"MobileNumber"_s), (QStringList{u"13800000004"_s, u"13800000003"_s}));
    EXPECT_EQ(Column(Records(), u"ServiceNumber"_s), (QStringList{u"106900001001"_s, u"106900001001"_s}));
    EXPECT_EQ(Records().headerData(1, Qt::Horizontal).toString(), u"手机号码"_s);
    EXPECT_EQ(Records().headerData(2, Qt::Horizontal).toString(), u"接入号"_s);
    EXPECT_EQ(Column(Records(), u"SendTime"_s), (QStringList{u"2024-03-02 10:15:00"_s, u"2024-03-01 09:30:00"_s}));
    EXPECT_EQ(Column(Records(), u"SmsNote"_s), (QStringList{u"TD"_s, u"好的，谢谢"_s}));
    EXPECT_TRUE(FitsOnOneLine(W<QTableView>("DBGridEh1"), Records(), 3)) << "the time does not wrap";

    page->PopupMenu1Popup();
    EXPECT_EQ(Action("mnuResendSms")->text(), u"发送短信"_s);
    Action("mnuResendSms")->trigger();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{u"请选择要发送短信的记录！"_s});

    // Tick all, untick the first with a click on its box: the other sender goes to the normal tab.
    Click(W<QCheckBox>("chkCheckAll"));
    ASSERT_EQ(Records().index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    ClickCheck(W<QTableView>("DBGridEh1"), Records().index(0, 0));
    ASSERT_EQ(Records().index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    Run("mnuResendSms");
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    ASSERT_TRUE(WaitFor([this] { return !normal->IsLoading(); }));
    EXPECT_EQ(normal->Numbers(), QStringList{u"13800000003"_s});

    // Another account signing in sees neither these replies nor a ticked "全选".
    form->Navigate(TFormMain::PageSmsRecords);
    ASSERT_TRUE(W<QCheckBox>("chkCheckAll")->isChecked());
    env.dm().UserId += 1;
    page->Load();
    EXPECT_EQ(Records().rowCount(), 0);
    EXPECT_FALSE(W<QCheckBox>("chkCheckAll")->isChecked());
}

// Lists longer than the models hold at once: a send's details scroll to the end and back
// showing their own rows, and "全选" with one far reply unticked by a click sends to every
// other reply, also those never read.
TEST_F(SmsRecordsTest, LongListsScrollBackAndTickingAllActsOnEveryRow)
{
    constexpr int kRows = TSqlChunkModel::MaxChunks * TSqlChunkModel::ChunkRows + 600;
    QStringList numbers;
    for (int i = 0; i < kRows; ++i)
        numbers << u"138%1"_s.arg(i, 8, 10, QLatin1Char('0'));
    StartWindow();
    StoreSend(u"1"_s, u"大促"_s, numbers, kRows);
    const TModelWatch detailsWatch(page->DetailsModel());
    const TModelWatch recordsWatch(page->RecordsModel());
    form->ShowTodayRecords();
    SelectRow(0);
    page->lblShowDetailClick();
    QTableView *details = W<QTableView>("DBGridEhDetail");
    // The first rows show at once (and the chunks the view asks for while it lays out); the
    // rest are counted on the worker meanwhile.
    EXPECT_GE(details->model()->rowCount(), TSqlChunkModel::ChunkRows);
    EXPECT_LT(details->model()->rowCount(), kRows);
    EXPECT_EQ(W<QLabel>("lblDetailCount")->text(), u"正在统计记录数…"_s);
    ASSERT_TRUE(WaitFor([&] { return details->model()->rowCount() == kRows; }));
    EXPECT_EQ(W<QLabel>("lblDetailCount")->text(), u"共%1条记录"_s.arg(kRows));
    int numberColumn = 0;
    while (details->model()->headerData(numberColumn, Qt::Horizontal).toString() != u"手机号码"_s)
        ASSERT_LT(++numberColumn, details->model()->columnCount());
    const auto shownRight = [&] {
        const int first = details->rowAt(0);
        const int last = details->rowAt(details->viewport()->height() - 1);
        for (int r = first; r >= 0 && r <= (last < 0 ? kRows - 1 : last); ++r) {
            if (details->model()->index(r, numberColumn).data().toString() != numbers.at(r))
                return false;
        }
        return first >= 0;
    };
    QScrollBar *bar = details->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        details->viewport()->repaint();
    }
    bar->setValue(bar->maximum());
    if (const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR"); !dir.isEmpty())
        form->grab().save(dir + u"/records-long-details-end.png"_s);
    EXPECT_EQ(details->rowAt(details->viewport()->height() - 1), kRows - 1);
    EXPECT_TRUE(shownRight());
    EXPECT_LE(page->DetailsModel()->HeldRows(), TSqlChunkModel::MaxChunks * TSqlChunkModel::ChunkRows);
    for (int value = bar->maximum(); value >= 0; value -= bar->pageStep()) {
        bar->setValue(value);
        details->viewport()->repaint();
        if (value % (bar->pageStep() * 40) == 0) {
            EXPECT_TRUE(shownRight()) << "at " << value;
        }
    }
    bar->setValue(0);
    EXPECT_TRUE(shownRight());

    // The replies tab lists what the last fetch stored: the gateway's two, and many more that
    // replied a minute apart a month before.
    W<QTabBar>("suiTabControl1")->setCurrentIndex(3);
    SetDates(QDate(2024, 3, 1), QDate(2024, 3, 2));
    Click(W<QPushButton>("btnQuery"));
    ASSERT_TRUE(WaitFor([this] { return !page->IsBusy(); }));
    for (QString &number : numbers)
        number.replace(0, 3, u"137"_s);
    {
        Transaction tx(env.dm().Db());
        Statement q(env.dm().Db(), u"insert into tmpQueryReply (FromNumber,ToNumber,ToTime,Note) "
                                   "values(?,'106900001001',?,'好')"_s);
        for (int i = 0; i < kRows; ++i) {
            q.reset();
            q.bind(1, numbers.at(i));
            q.bind(2, QDateTime(QDate(2024, 2, 1), QTime(8, 0)).addSecs(60 * i).toString(u"yyyy-MM-dd HH:mm:ss"_s));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(tx.commit());
    }
    page->Load();
    ASSERT_EQ(Records().rowCount(), kRows + 2);
    Click(W<QCheckBox>("chkCheckAll"));
    // Newest first: row 3000 is the reply of number kRows - 1 - 2998.
    QTableView *replies = W<QTableView>("DBGridEh1");
    ClickCheck(replies, Records().index(3000, 0));
    ASSERT_EQ(Records().index(3000, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ASSERT_EQ(Records().index(2999, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_LE(Records().HeldRows(), TSqlChunkModel::MaxChunks * TSqlChunkModel::ChunkRows);
    Run("mnuResendSms");
    ASSERT_TRUE(WaitFor([this] { return !normal->IsLoading(); }));
    QStringList expected = numbers;
    expected.removeAt(kRows - 1 - 2998);
    QStringList sent;
    for (const QString &number : normal->Numbers()) {
        if (number.startsWith(u"137"_s))
            sent << number;
    }
    sent.sort();
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(detailsWatch.Complaints().join(u'\n').toStdString(), "");
    EXPECT_EQ(recordsWatch.Complaints().join(u'\n').toStdString(), "");
}

TEST_F(SmsRecordsTest, RepliesFromNumbersThatTakeNoMessagesAreLeftOut)
{
    // A service number and a landline replied besides a customer.
    QByteArray state = TGatewaySim::DemoState();
    state.replace(R"("from": "13800000004")", R"("from": "10086")");
    state.replace(R"({ "from": "13800000003")",
                  R"({ "from": "075512345678", "to": "106900001001", "time": "20240301080000", "text": "?" },
                     { "from": "13800000003")");
    ASSERT_TRUE(env.gateway()->LoadState(state));
    StartWindow();
    form->Navigate(TFormMain::PageSmsRecords);
    W<QTabBar>("suiTabControl1")->setCurrentIndex(3);
    SetDates(QDate(2024, 3, 1), QDate(2024, 3, 2));
    Click(W<QPushButton>("btnQuery"));
    ASSERT_TRUE(WaitFor([this] { return !page->IsBusy(); }));
    ASSERT_EQ(Column(Records(), u"MobileNumber"_s), (QStringList{u"10086"_s, u"13800000003"_s, u"075512345678"_s}));

    // Only the non-mobiles ticked: nothing to send.
    env.messages.Clear();
    QTableView *grid = W<QTableView>("DBGridEh1");
    ClickCheck(grid, Records().index(0, 0));
    ClickCheck(grid, Records().index(2, 0));
    Run("mnuResendSms");
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{u"选中的回复中没有手机号码，无法发送！"_s});
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSmsRecords);

    // With the customer ticked too, the customer is sent to and the two others are counted.
    env.messages.Clear();
    ClickCheck(grid, Records().index(1, 0));
    Run("mnuResendSms");
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"已跳过2个不是手机号码的号码。"_s});
    EXPECT_EQ(form->CurrentPage(), TFormMain::PageSendSms);
    ASSERT_TRUE(WaitFor([this] { return !normal->IsLoading(); }));
    EXPECT_EQ(normal->Numbers(), QStringList{u"13800000003"_s});
}

TEST_F(SmsRecordsTest, NumbersAndTimesFitTheirColumns)
{
    StartWindow();
    StoreSend(u"1"_s, u"通知"_s, {kA, kB}, 2);
    form->ShowTodayRecords();
    QTableView *grid = W<QTableView>("DBGridEh1");
    EXPECT_TRUE(FitsOnOneLine(grid, Records(), 1)) << "the send time does not wrap";
    const int oneLine = grid->rowHeight(0);

    W<QTabBar>("suiTabControl1")->setCurrentIndex(2);
    W<QLineEdit>("edtSearchNumber")->setText(kA);
    Click(W<QPushButton>("btnQueryNumber"));
    ASSERT_EQ(Column(Records(), u"MobileNumber"_s), QStringList{kA});
    EXPECT_TRUE(FitsOnOneLine(grid, Records(), 4)) << "the number is not clipped: " << grid->columnWidth(4);
    EXPECT_TRUE(FitsOnOneLine(grid, Records(), 3)) << "the send time does not wrap";
    EXPECT_LE(grid->rowHeight(1), oneLine) << "a row of one line";
}

TEST_F(SmsRecordsTest, BillQueryFromTheToolbarListsDaysAndTotals)
{
    StartWindow();
    TDlgQueryReport *dlg = windows.queryReport;
    ASSERT_NE(dlg, nullptr);
    // The toolbar button opens the dialog (modal); it is closed from inside.
    bool shown = false;
    QTimer::singleShot(0, dlg, [dlg, &shown] {
        shown = dlg->isVisible() && dlg->windowTitle() == u"帐单查询"_s;
        dlg->findChild<QPushButton *>(u"btnReturn"_s)->click();
    });
    Click(form->findChild<QWidget *>(u"btnQueryReport"_s));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(env.messages.shown.isEmpty());

    dlg->show();
    EXPECT_EQ(dlg->findChild<QDateEdit *>(u"dtStart"_s)->date(), QDate(2024, 3, 1));
    EXPECT_EQ(dlg->FooterTexts(), (QStringList{u"总计："_s, u"0"_s, u"0"_s, u"0"_s}));
    QPushButton *query = dlg->findChild<QPushButton *>(u"btnQuery"_s);
    Click(query);
    ASSERT_TRUE(WaitFor([dlg] { return !dlg->IsBusy(); }));
    TSqlChunkModel &rows = *dlg->ReportModel();
    EXPECT_EQ(Column(rows, u"SumDate"_s), (QStringList{u"2024-03-01"_s, u"2024-03-02"_s}));
    EXPECT_EQ(Column(rows, u"TotalCount"_s), (QStringList{u"120"_s, u"80"_s}));
    EXPECT_EQ(dlg->FooterTexts(), (QStringList{u"总计："_s, u"200"_s, u"198"_s, u"1"_s}));
    EXPECT_TRUE(dlg->findChild<QTableView *>(u"DBGridEh1"_s)->isColumnHidden(2));

    // A range without sends: an empty list and zero totals, not the last range's rows.
    dlg->findChild<QDateEdit *>(u"dtStart"_s)->setDate(QDate(2024, 3, 10));
    Click(query);
    ASSERT_TRUE(WaitFor([dlg] { return !dlg->IsBusy(); }));
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(dlg->FooterTexts(), (QStringList{u"总计："_s, u"0"_s, u"0"_s, u"0"_s}));
    EXPECT_TRUE(dlg->SkippedText().isEmpty());

    // One line the gateway garbled costs that line only, and the note under the list says so.
    TSimFault garbled;
    garbled.kind = TSimFault::Kind::Raw;
    garbled.body = "20240315103000,0\n20240310,50,49,1,0\n20240311,5O,50,0,0\n20240312,7,7,0,0\n";
    env.gateway()->FailNext(garbled);
    Click(query);
    ASSERT_TRUE(WaitFor([dlg] { return !dlg->IsBusy(); }));
    EXPECT_EQ(Column(rows, u"SumDate"_s), (QStringList{u"2024-03-10"_s, u"2024-03-12"_s}));
    EXPECT_EQ(dlg->FooterTexts(), (QStringList{u"总计："_s, u"57"_s, u"56"_s, u"1"_s}));
    EXPECT_TRUE(dlg->SkippedText().contains(u"1行"_s)) << dlg->SkippedText().toStdString();
    EXPECT_TRUE(dlg->findChild<QLabel *>(u"lblSkipped"_s)->isVisible());
    Click(query);
    ASSERT_TRUE(WaitFor([dlg] { return !dlg->IsBusy(); }));
    EXPECT_TRUE(dlg->SkippedText().isEmpty());
    EXPECT_FALSE(dlg->findChild<QLabel *>(u"lblSkipped"_s)->isVisible());

    struct Case
    {
        const char *name;
        QDate start;
        bool fail;
        Kind kind;
        QString prefix;
    } const cases[] = {
        {"dates in the wrong order", QDate(2024, 3, 16), false, Kind::Info, u"结束日期应大于等于起始日期！"_s},
        {"the gateway refuses", QDate(2024, 3, 1), true, Kind::Err, u"查询失败>>"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        env.messages.Clear();
        dlg->findChild<QDateEdit *>(u"dtStart"_s)->setDate(c.start);
        if (c.fail)
            env.gateway()->FailNext({TSimFault::Kind::Status, -1, {}});
        Click(query);
        ASSERT_TRUE(WaitFor([dlg] { return !dlg->IsBusy(); }));
        ASSERT_EQ(env.messages.Texts(c.kind).size(), 1);
        EXPECT_TRUE(env.messages.Texts(c.kind).at(0).startsWith(c.prefix));
    }
    EXPECT_EQ(rows.rowCount(), 0);
    dlg->hide();
}

TEST_F(SmsRecordsTest, ExportWritesWorkbooksThatReadBack)
{
    StartWindow();
    form->ShowTodayRecords();
    env.messages.Clear();
    Run("mnuExportRecords");
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{u"无记录可导出！"_s});

    QStringList numbers;
    for (int i = 0; i < 3000; ++i)
        numbers << u"138%1"_s.arg(i, 8, 10, QLatin1Char('0'));
    StoreSend(u"1"_s, u"大促"_s, numbers, 3000);
    page->Load();
    env.messages.Clear();
    const QString records = QDir(env.DataDir()).filePath(u"records.xlsx"_s);
    env.files.answers = {records};
    QSignalSpy ended(page, &TFrmSmsRecords::ExportEnded);
    Run("mnuExportRecords");
    ASSERT_TRUE(ended.wait(30000) || ended.size() == 1);
    EXPECT_TRUE(ended.at(0).at(0).toBool());
    EXPECT_EQ(env.files.requests.at(0).fileName, u"短信记录.xlsx"_s);
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{u"导出文件完成！"_s});
    const QList<QStringList> sheet = ReadBack(records);
    ASSERT_EQ(sheet.size(), 2);
    EXPECT_EQ(sheet.at(0), (QStringList{u"发送类型"_s, u"发送时间"_s, u"已发送"_s, u"结果未知"_s, u"发送失败"_s,
                                        u"未发送"_s, u"退订排除"_s, u"状态"_s, u"短信内容"_s}));
    EXPECT_EQ(sheet.at(1), (QStringList{u"普通短信"_s, u"2024-03-15 10:00:00"_s, u"3000"_s, u"0"_s, u"0"_s, u"0"_s,
                                        u"0"_s, QString(), u"大促"_s}));

    // The details: every row, also those the list has not read yet, in steps with progress.
    SelectRow(0);
    page->lblShowDetailClick();
    ASSERT_LT(page->DetailsModel()->HeldRows(), 3000);
    const QString details = QDir(env.DataDir()).filePath(u"details.xlsx"_s);
    env.files.answers = {details};
    page->DetailsMenu()->findChild<QAction *>(u"mnuExportDetails"_s)->trigger();
    EXPECT_TRUE(page->IsBusy());
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_EQ(env.files.requests.at(1).fileName, u"短信详细记录.xlsx"_s);
    const QList<QStringList> rows = ReadBack(details);
    ASSERT_EQ(rows.size(), 3001);
    EXPECT_EQ(rows.at(0).value(0), u"发送状态"_s);
    EXPECT_EQ(rows.at(3000).value(4), u"13800002999"_s);
    EXPECT_EQ(rows.at(3000).value(5), u"大促"_s);
}

// Not a check: writes pictures of the page for a person to look at, when asked to.
TEST_F(SmsRecordsTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set TELVORO_SCREENSHOT_DIR to write screenshots";
    StartWindow();
    StoreSend(u"1"_s, u"【小店】尊敬的客户，本店新品已到货，全场八折优惠，活动截止本周日。欢迎您光临选购！退订回T"_s,
              {kA, kB, kC}, 2);
    TClock::Advance(60000);
    StoreSend(u"2"_s, u"张三您好，您的订单已发货。"_s, {kA}, 1);
    form->ShowTodayRecords();
    SelectRow(0);
    QTest::qWait(200);
    form->grab().save(dir + u"/records-sent.png"_s);
    page->lblShowDetailClick();
    QTest::qWait(200);
    form->grab().save(dir + u"/records-details.png"_s);
    W<QTabBar>("suiTabControl1")->setCurrentIndex(3);
    SetDates(QDate(2024, 3, 1), QDate(2024, 3, 2));
    Click(W<QPushButton>("btnQuery"));
    WaitFor([this] { return !page->IsBusy(); });
    QTest::qWait(200);
    form->grab().save(dir + u"/records-replies.png"_s);
    W<QTabBar>("suiTabControl1")->setCurrentIndex(4);
    QTest::qWait(200);
    form->grab().save(dir + u"/records-sums.png"_s);

    TDlgQueryReport *dlg = windows.queryReport;
    dlg->show();
    Click(dlg->findChild<QPushButton *>(u"btnQuery"_s));
    WaitFor([dlg] { return !dlg->IsBusy(); });
    QTest::qWait(200);
    dlg->grab().save(dir + u"/bill-query.png"_s);
    dlg->hide();
}

} // namespace
