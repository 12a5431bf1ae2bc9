// What the main window does while a send is with the gateway: signing in with another
// account, changing the password and restoring a backup are refused with the busy text and the
// send goes on to its end; closing the window asks first, and once the user quits, the batch in
// flight finishes, the rest is recorded as not sent, and the record matches what the gateway
// accepted.

#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/FormMain.h"
#include "gui/sending/FrmSendSmsNormal.h"
#include "gui/sending/SendPage.h"

#include "core/sending/SendJournal.h"
#include "core/sending/SendSession.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;

const QStringList kNumbers = {u"13800000001"_s, u"13800000002"_s, u"13800000003"_s, u"13800000004"_s,
                              u"13800000005"_s, u"13800000006"_s, u"13800000007"_s};

/// What the user does while the second batch is with the gateway: runs the window's action
/// `action`, or (none) closes the window answering the question with `answer`.
struct TBusyCase
{
    const char *name;
    const char *action;
    bool answer;
    QStringList boxesMeanwhile; ///< the boxes shown for it
    bool quits;                 ///< the window closes and the send stops after that batch
};

class SendWhileBusy : public ::testing::TestWithParam<TBusyCase>
{
protected:
    void StartSending()
    {
        // Batches of two: four of them for seven numbers, the second one held by the gateway.
        env.dm().SetSystemParam(u"SmsSendNumberCountNormal"_s, u"2"_s);
        env.ReopenDatabase();
        form = std::make_unique<TFormMain>(env.dm(), env.sms());
        tab = InstallSendSmsNormal(*form, env.dm(), env.sms());
        ASSERT_TRUE(StartSignedIn(*form));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Navigate(TFormMain::PageSendSms);
        TSimFault hold;
        hold.kind = TSimFault::Kind::Delay;
        hold.value = 1500;
        env.gateway()->FailSubmission(2, hold);

        form->findChild<QPlainTextEdit *>(u"edtSmsNoteNormal"_s)->setPlainText(u"【小店】周末到店有礼，回T退订"_s);
        tab->SetNumbers(kNumbers);
        env.messages.Clear();
        Click(form->findChild<QPushButton *>(u"btnSendSmsNormal"_s));
        QLabel *panel = form->SendProgressPanel();
        ASSERT_TRUE(WaitFor([panel] { return panel->text().endsWith(u"第2/4批"_s); }));
        ASSERT_TRUE(TSendSession::Current() && TSendSession::Current()->IsSubmitting());
    }

    /// The record's recipients in state `state`, in order.
    QStringList Recipients(TRecipientState state)
    {
        Statement q(env.dm().Db(), u"select MobileNumber from SmsRecipientStates where State=? order by ID"_s);
        q.bind(1, int(state));
        QStringList out;
        while (q.step())
            out << q.columnText(0);
        return out;
    }

    TGuiTestEnv env;
    std::unique_ptr<TFormMain> form;
    TFrmSendSmsNormal *tab = nullptr;
};

TEST_P(SendWhileBusy, TheRecordMatchesWhatTheGatewayAccepted)
{
    const TBusyCase &c = GetParam();
    StartSending();
    QSignalSpy closed(form.get(), &TFormMain::Closed);
    if (c.action) {
        QAction *a = form->findChild<QAction *>(QString::fromLatin1(c.action));
        ASSERT_NE(a, nullptr) << c.action;
        // Were the action not refused, its dialog would wait for a user: close it.
        QTimer::singleShot(3000, form.get(), [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        a->trigger();
    } else {
        env.messages.queuedAnswers = {c.answer};
        form->close();
    }
    EXPECT_EQ(env.messages.AllTexts(), c.boxesMeanwhile);
    EXPECT_TRUE(env.files.requests.isEmpty()) << "no file chooser opens while sending";

    if (c.quits) {
        // Waiting for the batch in flight behind a small box, then closed.
        auto *box = form->findChild<QProgressDialog *>(u"dlgQuitAfterSend"_s);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(form->isVisible());
        ASSERT_TRUE(WaitFor([&closed] { return closed.count() > 0; }, 30000));
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(env.messages.AllTexts(), c.boxesMeanwhile) << "no summary while the program ends";
    } else {
        ASSERT_TRUE(WaitFor([this] { return !tab->IsSending(); }, 30000));
        EXPECT_EQ(env.messages.AllTexts().mid(c.boxesMeanwhile.size()),
                  QStringList{u"发送完成！\r\n共提交7条，成功7条，失败0条。"_s});
        EXPECT_EQ(closed.count(), 0);
    }
    ASSERT_FALSE(TSendSession::AnySendRunning());

    // Whatever the gateway accepted is in the record as sent, the rest as not sent; nothing
    // is left without an answer, and the account is the one that started the send.
    const QStringList accepted = env.gateway()->AcceptedNumbers();
    EXPECT_EQ(accepted, c.quits ? kNumbers.mid(0, 4) : kNumbers);
    EXPECT_EQ(Recipients(TRecipientState::Accepted), accepted);
    EXPECT_EQ(Recipients(TRecipientState::NotSubmitted), kNumbers.mid(accepted.size()));
    EXPECT_TRUE(Recipients(TRecipientState::Unknown).isEmpty());
    const QList<TSendCounts> sends = TSendJournal::ListSends(env.dm().Db(), env.dm().UserId, QString(), QString());
    ASSERT_EQ(sends.size(), 1);
    EXPECT_EQ(sends[0].Sent, accepted.size());
    EXPECT_EQ(sends[0].Unsent, kNumbers.size() - accepted.size());
    EXPECT_EQ(sends[0].StateName(), c.quits ? u"interrupted"_s : u"done"_s);
    for (const TSimRequest &r : env.gateway()->Requests()) {
        if (!r.Param(u"mobile"_s).isEmpty()) {
            EXPECT_EQ(r.Param(u"account"_s), TLoopbackGateway::Account());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendWhileBusy,
    ::testing::Values(TBusyCase{"SignInRefused", "mnuLogin", false, {TSendSession::BusyText()}, false},
                      TBusyCase{"PasswordChangeRefused", "mnuModifyPassword", false, {TSendSession::BusyText()}, false},
                      TBusyCase{"RestoreRefused", "mnuRestore", false, {TSendSession::BusyText()}, false},
                      TBusyCase{"CloseAnsweredNoKeepsSending", nullptr, false, {u"正在发送短信，确定要退出吗？"_s}, false},
                      TBusyCase{"CloseAnsweredYesRecordsAndQuits", nullptr, true, {u"正在发送短信，确定要退出吗？"_s},
                                true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
