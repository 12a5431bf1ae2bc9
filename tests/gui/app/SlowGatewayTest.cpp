// Gateway calls started from the window run off the user-interface thread: with a gateway that
// holds its answer for five seconds, a timer on the UI thread keeps firing (the window keeps
// painting), the control that started the call waits, and an answer that arrives after its
// dialog was closed is dropped.

#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/DlgModifyPassword.h"
#include "gui/app/FormMain.h"
#include "gui/subaccounts/DlgSubAccount.h"
#include "gui/widgets/TarnImageButton.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace {

constexpr int kLateMs = 5000;
constexpr int kTickMs = 20;

TSimFault Late()
{
    TSimFault f;
    f.kind = TSimFault::Kind::Late;
    f.value = kLateMs;
    return f;
}

/// The longest pause between the ticks of a timer on the UI thread: a UI thread blocked on
/// the gateway shows as a pause as long as the gateway's delay.
class TTickGaps final
{
public:
    TTickGaps()
    {
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 Longest() const { return m_longest; }
    qint64 Elapsed() const { return m_clock.elapsed(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

template <typename T> T *Child(const QObject &parent, const char *name)
{
    T *w = parent.findChild<T *>(QString::fromLatin1(name));
    if (w == nullptr)
        qFatal("no child %s", name);
    return w;
}

/// What a case works with: the signed-in window and the dialog the case opened.
struct TSlowWindow
{
    TGuiTestEnv env;
    TFormMain form{env.dm(), env.sms()};
    std::unique_ptr<QWidget> dialog;
};

/// Waits until no gateway call of any window is left on the pool.
bool PoolIdle()
{
    return WaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, kLateMs * 3);
}

TDlgModifyPassword *OpenModifyPassword(TSlowWindow &w)
{
    auto *dlg = new TDlgModifyPassword(w.env.sms(), &w.form);
    w.dialog.reset(dlg);
    dlg->show();
    Child<QLineEdit>(*dlg, "edtPswd")->setText(TLoopbackGateway::Password());
    Child<QLineEdit>(*dlg, "edtNPswd")->setText(QStringLiteral("fresh1"));
    Child<QLineEdit>(*dlg, "edtCPswd")->setText(QStringLiteral("fresh1"));
    return dlg;
}

TDlgSubAccount *OpenSubAccounts(TSlowWindow &w)
{
    auto *dlg = new TDlgSubAccount(w.env.dm(), w.env.sms(), &w.form);
    w.dialog.reset(dlg);
    dlg->show();
    return dlg;
}

struct TSlowCase
{
    const char *name;
    /// Starts the gateway call the way a user does; returns the control that started it.
    std::function<QWidget *(TSlowWindow &w)> start;
    /// The answer arrived and was shown.
    std::function<bool(TSlowWindow &w)> answered;
    qsizetype requests; ///< gateway requests the call makes
};

void PrintTo(const TSlowCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlowGatewayTest : public ::testing::TestWithParam<TSlowCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartSignedIn(w.form));
        // Showing the window asks the gateway whether the account is an agent: that request
        // must not take the late answer.
        w.form.show();
        ASSERT_TRUE(WaitFor([this] { return !w.form.BackgroundRequestRunning(); }));
        w.env.messages.Clear();
        w.env.gateway()->ClearRequests();
    }

    TSlowWindow w;
};

TEST_P(SlowGatewayTest, WindowKeepsPaintingWhileTheControlWaits)
{
    const TSlowCase &c = GetParam();
    w.env.gateway()->FailNext(Late());
    TTickGaps ticks;
    QWidget *control = c.start(w);
    EXPECT_FALSE(control->isEnabled());
    // A picture of the waiting window, for a person to look at, when asked to.
    if (const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QWidget *shown = w.dialog ? w.dialog.get() : static_cast<QWidget *>(&w.form);
        shown->grab().save(QDir(dir).filePath(QStringLiteral("slow-gateway-%1.png").arg(QString::fromLatin1(c.name))));
    }
    // A second click while the call runs starts nothing.
    Click(control);
    ASSERT_TRUE(WaitFor([&] { return c.answered(w); }, kLateMs * 3))
        << w.env.messages.AllTexts().join(u'\n').toStdString();
    EXPECT_GE(ticks.Elapsed(), kLateMs - 200); // the answer really came late
    EXPECT_LT(ticks.Longest(), 1000);
    EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(PoolIdle());
    EXPECT_EQ(w.env.gateway()->Requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    UiThread, SlowGatewayTest,
    ::testing::Values(
        TSlowCase{"QueryBalance",
                  [](TSlowWindow &w) -> QWidget * {
                      auto *button = Child<TTarnImageButton>(w.form, "btnQueryBalance");
                      Click(button);
                      return button;
                  },
                  [](TSlowWindow &w) { return w.env.messages.AllTexts().contains(QStringLiteral("更新余量完成！")); },
                  1},
        TSlowCase{"ModifyPassword",
                  [](TSlowWindow &w) -> QWidget * {
                      auto *ok = Child<QPushButton>(*OpenModifyPassword(w), "btnOk");
                      Click(ok);
                      return ok;
                  },
                  [](TSlowWindow &w) { return w.env.messages.AllTexts().contains(QStringLiteral("密码修改成功！")); },
                  1},
        // Showing the dialog lists the sub-accounts (late), then the first one's products.
        TSlowCase{"SubAccountDialog",
                  [](TSlowWindow &w) -> QWidget * {
                      return Child<QPushButton>(*OpenSubAccounts(w), "btnAddSubAccount");
                  },
                  [](TSlowWindow &w) {
                      return Child<QTreeWidget>(*w.dialog, "lstSubProduct")->topLevelItemCount() == 1;
                  },
                  2}),
    [](const ::testing::TestParamInfo<TSlowCase> &info) { return std::string(info.param.name); });

/// Closing a dialog while the gateway holds its answer: the answer is dropped, nothing shows.
TEST(SlowGatewayClosedTest, AnswerAfterTheDialogClosedIsDropped)
{
    const struct
    {
        const char *name;
        bool destroy; // the dialog object goes (a dialog made for one use) or is only hidden
    } cases[] = {{"ModifyPasswordDestroyed", true}, {"SubAccountHidden", false}};
    for (const auto &c : cases) {
        TSlowWindow w;
        ASSERT_TRUE(StartSignedIn(w.form));
        w.env.messages.Clear();
        w.env.gateway()->FailNext(Late());
        if (c.destroy) {
            Click(Child<QPushButton>(*OpenModifyPassword(w), "btnOk"));
            ASSERT_TRUE(WaitFor([&w] { return !w.env.gateway()->Requests().isEmpty(); })) << c.name;
            w.dialog.reset();
        } else {
            OpenSubAccounts(w);
            ASSERT_TRUE(WaitFor([&w] { return !w.env.gateway()->Requests().isEmpty(); })) << c.name;
            w.dialog->hide();
        }
        EXPECT_TRUE(PoolIdle()) << c.name;
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.env.messages.shown.isEmpty()) << c.name << ": " << w.env.messages.AllTexts().join(u'\n').toStdString();
        if (w.dialog) {
            EXPECT_EQ(Child<QTreeWidget>(*w.dialog, "lstSubAccount")->topLevelItemCount(), 0) << c.name;
            EXPECT_TRUE(Child<QPushButton>(*w.dialog, "btnAddSubAccount")->isEnabled()) << c.name;
        }
    }
}

} // namespace
