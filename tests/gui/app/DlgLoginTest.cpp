// The sign-in dialog driven through its real widgets against the loopback gateway.

#include "gui/GuiTestEnv.h"

#include "gui/app/DlgLogin.h"

#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/account/PasswordStore.h"
#include "core/db/Database.h"
#include "core/gateway/GatewayPaths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;

/// A gateway state holding plain accounts (no agent rights, no products).
QByteArray AccountsState(const QList<QPair<QString, QString>> &accounts)
{
    // Each pair becomes one entry {"account", "password", "agent": false, "products": []} in the
    // "accounts" array; for example {{"demo", "pw"}} yields a one-entry array, and the resulting
    // bytes are what the gateway's LoadState accepts.
    QJsonArray list;
    for (const auto &[name, password] : accounts) {
        QJsonObject account;
        account.insert(QStringLiteral("account"), name);
        account.insert(QStringLiteral("password"), password);
        account.insert(QStringLiteral("agent"), false);
        account.insert(QStringLiteral("products"), QJsonArray());
        list.append(account);
    }
    QJsonObject state;
    state.insert(QStringLiteral("accounts"), list);
    return QJsonDocument(state).toJson();
}

class DlgLoginTest : public ::testing::Test
{
protected:
    // Several tests fix or advance TClock; resetting it here keeps a fixed time from carrying into
    // the next test.
    void TearDown() override { TClock::Reset(); }

    // Each call builds a new dialog over the same data module and SMS interface, so a dialog made
    // later in a test reads the accounts that earlier sign-ins stored.
    std::unique_ptr<TDlgLogin> NewDialog()
    {
        auto dlg = std::make_unique<TDlgLogin>(env.dm(), env.sms());
        dlg->show();
        return dlg;
    }

    // The helpers look widgets up by object name; a renamed widget makes them return null and the
    // test crash at the first use.
    static QComboBox *Account(TDlgLogin &d) { return d.findChild<QComboBox *>(QStringLiteral("cmbAccount")); }
    static QLineEdit *Password(TDlgLogin &d) { return d.findChild<QLineEdit *>(QStringLiteral("edtPswd")); }
    static QLineEdit *Server(TDlgLogin &d) { return d.findChild<QLineEdit *>(QStringLiteral("edtServerIp")); }
    static QCheckBox *SavePass(TDlgLogin &d) { return d.findChild<QCheckBox *>(QStringLiteral("chkSavePass")); }
    static QPushButton *Ok(TDlgLogin &d) { return d.findChild<QPushButton *>(QStringLiteral("suiButton1")); }
    static QPushButton *Cancel(TDlgLogin &d) { return d.findChild<QPushButton *>(QStringLiteral("suiButton2")); }

    /// Fills the fields, presses "登录" and waits for the answer; true when the dialog closed OK.
    static bool SignIn(TDlgLogin &d, const QString &account, const QString &password, bool save)
    {
        // A successful sign-in hides the dialog, so showing it again lets one dialog be reused for
        // several sign-ins in a row.
        d.show();
        Account(d)->setEditText(account);
        Password(d)->setText(password);
        SavePass(d)->setChecked(save);
        Click(Ok(d));
        // The sign-in answer arrives asynchronously, so this polls until the dialog is no longer
        // busy; EXPECT rather than ASSERT because ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(WaitFor([&d] { return !d.IsBusy(); }));
        // After one accepted sign-in, result() can still read Accepted, so visibility is checked
        // too: a failed later attempt leaves the re-shown dialog visible and yields false.
        return d.result() == QDialog::Accepted && !d.isVisible();
    }

    // Binds the id to the single placeholder and returns the first column of the first row as
    // text, or an empty string when no row comes back; count(*) always yields a row, so counts
    // arrive as text such as "33".
    QString RowValue(const QString &sql, qint64 id)
    {
        Statement q(env.dm().Db(), sql);
        q.bind(1, id);
        return q.step() ? q.columnText(0) : QString();
    }

    TGuiTestEnv env;
};

TEST_F(DlgLoginTest, FirstStartShowsEmptyAccountListAndTheStoredServer)
{
    auto dlg = NewDialog();
    EXPECT_EQ(Account(*dlg)->count(), 0);
    EXPECT_TRUE(Account(*dlg)->currentText().isEmpty());
    EXPECT_TRUE(Password(*dlg)->text().isEmpty());
    EXPECT_FALSE(SavePass(*dlg)->isChecked());
    EXPECT_EQ(Server(*dlg)->text(), env.gateway().ServerIp());
    EXPECT_EQ(Password(*dlg)->echoMode(), QLineEdit::Password);
    // Being the default button means Enter in any field presses "登录".
    EXPECT_TRUE(Ok(*dlg)->isDefault());
}

// The name becomes the test name suffix through the lambda in the instantiation, so it must stay
// plain ASCII letters.
struct TMissingCase
{
    const char *name;
    QString account, password, server, warning;
};

class DlgLoginMissingInput : public DlgLoginTest, public ::testing::WithParamInterface<TMissingCase>
{};

// Fields holding only blanks count as empty; the dialog must warn before any request and leave the
// stored server untouched.
TEST_P(DlgLoginMissingInput, WarnsKeepsTheDialogOpenAndStoresNothing)
{
    const TMissingCase &c = GetParam();
    auto dlg = NewDialog();
    Account(*dlg)->setEditText(c.account);
    Password(*dlg)->setText(c.password);
    Server(*dlg)->setText(c.server);
    Click(Ok(*dlg));
    // Comparing with a one-element list also checks that exactly one message was shown.
    EXPECT_EQ(env.messages.AllTexts(), QStringList{c.warning});
    EXPECT_EQ(env.messages.shown.constFirst().kind, Kind::Warn);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->IsBusy());
    EXPECT_EQ(env.dm().GetServerIp(), env.gateway().ServerIp());
    EXPECT_TRUE(env.gateway()->Requests().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Warnings, DlgLoginMissingInput,
    ::testing::Values(TMissingCase{"NoAccount", QStringLiteral("   "), QStringLiteral("x"), QStringLiteral("1.2.3.4:80"),
                                   QStringLiteral("请输入帐号！")},
                      TMissingCase{"NoPassword", QStringLiteral("demo"), QStringLiteral("  "),
                                   QStringLiteral("1.2.3.4:80"), QStringLiteral("请输入密码！")},
                      TMissingCase{"NoServer", QStringLiteral("demo"), QStringLiteral("x"), QStringLiteral(" "),
                                   QStringLiteral("请输入服务器地址！")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DlgLoginTest, WrongPasswordShowsTheGatewayTextAndKeepsTheServerThatWorked)
{
    // The request goes to what the user typed (here with blanks); the stored address changes only
    // when a sign-in there succeeds.
    auto dlg = NewDialog();
    // The blanks around the address must be trimmed, or the later successful sign-in in this test
    // could not reach the gateway.
    Server(*dlg)->setText(QStringLiteral(" ") + env.gateway().ServerIp() + QStringLiteral(" "));
    // Set after the dialog was built, so the field keeps the real address while the stored one is
    // stale; a failed attempt must leave "stale:1" in place.
    env.dm().SetServerIp(QStringLiteral("stale:1"));
    EXPECT_FALSE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("wrong"), false));

    // A separate interface performs the same failing login directly, giving the gateway's own
    // error text so the test need not hard-code it; the URL is the HttpProtocol parameter, the
    // address and "/".
    TSmsInterface direct;
    direct.SetPaths(TGatewayPaths::Read(env.dm()));
    direct.SetErrMsgDir(env.DataDir());
    const QString expected =
        direct.Login(QStringLiteral("demo"), QStringLiteral("wrong"),
                     env.dm().GetSystemParam(QStringLiteral("HttpProtocol"), QString()) + env.gateway().ServerIp() +
                         QStringLiteral("/"));
    // An empty text would make the comparison below meaningless.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{expected});
    EXPECT_EQ(env.dm().GetServerIp(), QStringLiteral("stale:1"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(Ok(*dlg)->isEnabled());
    // UserId stays 0 while nobody is signed in.
    EXPECT_EQ(env.dm().UserId, 0);

    // The same dialog with the right password: now the address is kept.
    EXPECT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), false));
    EXPECT_EQ(env.dm().GetServerIp(), env.gateway().ServerIp());
}

TEST_F(DlgLoginTest, UnreachableGatewayShowsTheTransportErrorAndReenablesTheButtons)
{
    auto dlg = NewDialog();
    // Nothing listens on port 1 of the loopback address, so the connection fails; the typed https
    // scheme must not be stored either.
    Server(*dlg)->setText(QStringLiteral("https://127.0.0.1:1"));
    EXPECT_FALSE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), false));
    ASSERT_EQ(env.messages.Texts(Kind::Warn).size(), 1);
    EXPECT_FALSE(env.messages.Texts(Kind::Warn).constFirst().isEmpty());
    EXPECT_TRUE(Ok(*dlg)->isEnabled());
    EXPECT_TRUE(Cancel(*dlg)->isEnabled());
    // Neither the address nor the scheme of the failed attempt replaced the working ones.
    EXPECT_EQ(env.dm().GetServerIp(), env.gateway().ServerIp());
    EXPECT_EQ(env.dm().GetUrlPath(), QStringLiteral("http://") + env.gateway().ServerIp() + QStringLiteral("/"));
}

TEST_F(DlgLoginTest, SlowGatewayKeepsTheDialogResponsiveWithButtonsDisabled)
{
    // The next gateway request is held for 1500 ms before it is answered.
    env.gateway()->FailNext(TSimFault{TSimFault::Kind::Delay, 1500, {}});
    auto dlg = NewDialog();
    Account(*dlg)->setEditText(QStringLiteral("demo"));
    Password(*dlg)->setText(QStringLiteral("demo123"));
    Click(Ok(*dlg));
    // The click returns while the request is still outstanding; ASSERT because the remaining
    // checks assume a busy dialog.
    ASSERT_TRUE(dlg->IsBusy());
    EXPECT_FALSE(Ok(*dlg)->isEnabled());
    EXPECT_FALSE(Cancel(*dlg)->isEnabled());

    // The event loop keeps running while the gateway thinks: a timer fires, typing works,
    // and neither Esc nor a second press interrupts the sign-in.
    bool ticked = false;
    // The timer fires after 100 ms only if the event loop keeps running during the request; the
    // 1000 ms wait is well below the 1500 ms delay.
    QTimer::singleShot(100, dlg.get(), [&ticked] { ticked = true; });
    EXPECT_TRUE(WaitFor([&ticked] { return ticked; }, 1000));
    EXPECT_TRUE(dlg->IsBusy());
    // Esc normally rejects a QDialog; while busy it must leave the dialog open.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());

    // The default WaitFor timeout has to outlast the rest of the 1500 ms delay.
    EXPECT_TRUE(WaitFor([&dlg] { return !dlg->IsBusy(); }));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

TEST_F(DlgLoginTest, FirstSignInCreatesTheAccountWithItsFieldsAndGroup)
{
    auto dlg = NewDialog();
    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), true));
    EXPECT_TRUE(env.messages.shown.isEmpty());
    const int id = env.dm().UserId;
    EXPECT_GT(id, 0);
    EXPECT_TRUE(env.dm().UserChanged);
    EXPECT_EQ(env.dm().UserName, QStringLiteral("demo"));
    // A new account gets 33 field definitions and one group titled "客户".
    EXPECT_EQ(RowValue(QStringLiteral("select count(*) from FieldDefines where UserId=?"), id), QStringLiteral("33"));
    EXPECT_EQ(RowValue(QStringLiteral("select Title from CustomerTypeInfo where UserId=?"), id), QStringLiteral("客户"));
    // The ticked box is stored as "1".
    EXPECT_EQ(RowValue(QStringLiteral("select SavePass from SysUserInfo where ID=?"), id), QStringLiteral("1"));
}

TEST_F(DlgLoginTest, AccountFromAnOlderFileGetsTheDefaultFieldsButNoSecondGroup)
{
    // An older file brought the account and its group, but no field definitions: the pages
    // would show raw column names.
    {
        // A fixed id of 5 lets the test check that sign-in reuses this row instead of adding a
        // second "demo".
        Statement user(env.dm().Db(), QStringLiteral("insert into SysUserInfo (ID,UserName,UserPass,SavePass) "
                                                     "values(5,'demo','','0')"));
        ASSERT_TRUE(user.exec());
        // The single existing group; the count below must stay 1, so sign-in adds field
        // definitions but no group.
        Statement group(env.dm().Db(), QStringLiteral("insert into CustomerTypeInfo (UserId,Title,LeftNode,RightNode,"
                                                      "Level,NodeType) values(5,'老客户',1,2,1,0)"));
        ASSERT_TRUE(group.exec());
    }
    auto dlg = NewDialog();
    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), false));
    ASSERT_EQ(env.dm().UserId, 5);
    EXPECT_EQ(RowValue(QStringLiteral("select count(*) from FieldDefines where UserId=?"), 5), QStringLiteral("33"));
    // The default title of the Name field proves the definitions came from the defaults and not
    // from a copy of raw column names.
    EXPECT_EQ(RowValue(QStringLiteral("select Title from FieldDefines where UserId=? and FieldName='Name'"), 5),
              QStringLiteral("姓名"));
    EXPECT_EQ(RowValue(QStringLiteral("select count(*) from CustomerTypeInfo where UserId=?"), 5), QStringLiteral("1"));
}

TEST_F(DlgLoginTest, ServerTypedWithItsSchemeIsStoredInTheNormalForm)
{
    // "http://host:port/" as users copy it from a browser works, and is kept as host:port.
    auto dlg = NewDialog();
    Server(*dlg)->setText(QStringLiteral("http://") + env.gateway().ServerIp() + QStringLiteral("/"));
    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), false));
    EXPECT_EQ(env.dm().GetServerIp(), env.gateway().ServerIp());
    EXPECT_EQ(env.dm().GetUrlPath(), QStringLiteral("http://") + env.gateway().ServerIp() + QStringLiteral("/"));
    // After success the field itself shows the normal host:port form.
    EXPECT_EQ(Server(*dlg)->text(), env.gateway().ServerIp());
}

TEST_F(DlgLoginTest, WithoutAKeyStoreTheSavedPasswordStaysInTheDatabaseAndTheDialogSaysSo)
{
    // Machines without a desktop session (CI among them) have no key store: the password is
    // kept as before, and the note beside the check box says that it is not encrypted.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "this session may have a key store";
    auto dlg = NewDialog();
    auto *note = dlg->findChild<QLabel *>(QStringLiteral("lblSavePassNote"));
    ASSERT_TRUE(note);
    // The note may become visible only some time after the dialog is shown, hence the wait.
    EXPECT_TRUE(WaitFor([note] { return note->isVisible(); }));
    EXPECT_TRUE(note->text().contains(QStringLiteral("并未加密")));
    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), true));
    const QString stored = RowValue(QStringLiteral("select UserPass from SysUserInfo where ID=?"), env.dm().UserId);
    // Without a store, the column holds the encoded password itself, which DecodePassword turns
    // back into the plain text.
    EXPECT_FALSE(TPasswordStore::IsMarker(stored));
    EXPECT_EQ(DecodePassword(stored), QStringLiteral("demo123"));
    // Read from the database, the password is filled in at once, without waiting.
    auto again = NewDialog();
    EXPECT_EQ(Password(*again)->text(), QStringLiteral("demo123"));
}

// With a desktop key store (Secret Service here) the database keeps only the marker, and the
// password, Chinese characters included, comes back from the store. Runs where a session bus
// and an unlocked key store answer, e.g.
//   dbus-run-session -- sh -c 'echo x | gnome-keyring-daemon --unlock --components=secrets; build/tests/test_gui_app'
TEST_F(DlgLoginTest, WithAKeyStoreOnlyAMarkerIsStoredAndThePasswordComesBack)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus, so no key store";
    // The optional tells "not answered yet" apart from "answered no".
    std::optional<bool> available;
    QObject context;
    TPasswordStore::Probe(&context, [&available](bool ok) { available = ok; });
    // The wait allows a second more than the store's own timeout, so a probe that times out still
    // reports before the assertion gives up.
    ASSERT_TRUE(WaitFor([&available] { return available.has_value(); }, TPasswordStore::TimeoutMs + 1000));
    if (!*available)
        GTEST_SKIP() << "the session bus has no key store that answers";
    // Chinese characters plus mixed case and digits; the gateway is loaded with this account so it
    // accepts the password.
    const QString password = QStringLiteral("密码Ab1");
    QString error;
    ASSERT_TRUE(env.gateway()->LoadState(AccountsState({{QStringLiteral("demo"), password}}), &error))
        << error.toStdString();
    {
        // The inner scope destroys the dialog before the stored row is inspected.
        auto dlg = NewDialog();
        ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), password, true));
    }
    EXPECT_TRUE(TPasswordStore::IsMarker(RowValue(QStringLiteral("select UserPass from SysUserInfo where ID=?"), env.dm().UserId)));
    auto again = NewDialog();
    // Taken from the key store, the password arrives asynchronously, so the test waits for the
    // field to change.
    EXPECT_TRUE(WaitFor([&] { return Password(*again)->text() == password; }))
        << "got " << Password(*again)->text().toStdString();
    // The entry lives in the desktop key store, outside the test's data directory, so it is
    // removed explicitly.
    TPasswordStore::Remove(QStringLiteral("demo"));
}

TEST_F(DlgLoginTest, DatabaseErrorAfterTheGatewayAcceptedKeepsTheDialogOpen)
{
    auto dlg = NewDialog();
    // Dropped after the dialog was built, so the account list loaded but saving the user fails
    // after the gateway has already accepted.
    ASSERT_TRUE(env.dm().Db().exec(QStringLiteral("drop table SysUserInfo")));
    EXPECT_FALSE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), true));
    const QStringList errors = env.messages.Texts(Kind::Err);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.constFirst().startsWith(QStringLiteral("操作数据库出错>>")));
    // The message must carry details after the prefix, not the prefix alone.
    EXPECT_GT(errors.constFirst().size(), QStringLiteral("操作数据库出错>>").size());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(env.dm().UserId, 0);
}

TEST_F(DlgLoginTest, SignInAgainKeepsTheUserAndAnotherAccountChangesIt)
{
    // A fixed clock makes LoginTime exact: 09:00 plus the 60000 ms advance gives the "2024-03-01
    // 09:01:00" checked below.
    TClock::SetFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    auto dlg = NewDialog();
    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), true));
    const int demoId = env.dm().UserId;

    TClock::Advance(60000);
    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), true));
    EXPECT_EQ(env.dm().UserId, demoId);
    // Signing in again as the same account keeps the id and does not count as a user change.
    EXPECT_FALSE(env.dm().UserChanged);
    EXPECT_EQ(RowValue(QStringLiteral("select LoginTime from SysUserInfo where ID=?"), demoId),
              QStringLiteral("2024-03-01 09:01:00"));

    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("plain"), QStringLiteral("plain123"), true));
    const int plainId = env.dm().UserId;
    EXPECT_NE(plainId, demoId);
    EXPECT_TRUE(env.dm().UserChanged);

    // Back to "demo": the earlier id is reused, and it counts as a change because "plain" was the
    // last user.
    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("demo"), QStringLiteral("demo123"), false));
    EXPECT_EQ(env.dm().UserId, demoId);
    EXPECT_TRUE(env.dm().UserChanged);
}

TEST_F(DlgLoginTest, SavedAccountsFillThePasswordByNameInAnyLetterCase)
{
    TClock::SetFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    {
        auto first = NewDialog();
        ASSERT_TRUE(SignIn(*first, QStringLiteral("plain"), QStringLiteral("plain123"), false));
        TClock::Advance(60000);
        // "demo" signs in a minute later with the box ticked, "plain" earlier without it, so
        // "demo" leads the list with its password.
        ASSERT_TRUE(SignIn(*first, QStringLiteral("demo"), QStringLiteral("demo123"), true));
    }
    auto dlg = NewDialog();
    // Most recent sign-in first, and it is chosen at once.
    ASSERT_EQ(Account(*dlg)->count(), 2);
    EXPECT_EQ(Account(*dlg)->itemText(0), QStringLiteral("demo"));
    EXPECT_EQ(Password(*dlg)->text(), QStringLiteral("demo123"));
    EXPECT_TRUE(SavePass(*dlg)->isChecked());

    // "plain" saved no password, so the field empties and the box clears; "DeMo" finds "demo"
    // regardless of case; "nobody" matches nothing, empties the password and leaves the box as the
    // previous case set it.
    struct
    {
        QString typed;
        QString password;
        bool saveTicked;
    } const cases[] = {
        {QStringLiteral("plain"), QString(), false},
        {QStringLiteral("DeMo"), QStringLiteral("demo123"), true},
        {QStringLiteral("nobody"), QString(), true},
    };
    for (const auto &c : cases) {
        // Clearing and then typing key by key runs the lookup on every keystroke, as when a user
        // types.
        Account(*dlg)->lineEdit()->clear();
        QTest::keyClicks(Account(*dlg)->lineEdit(), c.typed);
        EXPECT_EQ(Password(*dlg)->text(), c.password) << c.typed.toStdString();
        EXPECT_EQ(SavePass(*dlg)->isChecked(), c.saveTicked) << c.typed.toStdString();
        EXPECT_EQ(Account(*dlg)->currentText(), c.typed) << "the typed letters stay as typed";
    }
}

TEST_F(DlgLoginTest, RemovingTheFirstAccountKeepsTheListsInStep)
{
    TClock::SetFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    {
        auto first = NewDialog();
        ASSERT_TRUE(SignIn(*first, QStringLiteral("demo"), QStringLiteral("demo123"), true));
        TClock::Advance(60000);
        ASSERT_TRUE(SignIn(*first, QStringLiteral("plain"), QStringLiteral("plain123"), true));
    }
    auto dlg = NewDialog();
    ASSERT_EQ(Account(*dlg)->currentText(), QStringLiteral("plain"));
    // The "Image1" label is the delete icon; clicking it removes the account currently chosen,
    // here "plain".
    Click(dlg->findChild<QLabel *>(QStringLiteral("Image1")));

    EXPECT_TRUE(Account(*dlg)->currentText().isEmpty());
    EXPECT_TRUE(Password(*dlg)->text().isEmpty());
    ASSERT_EQ(Account(*dlg)->count(), 1);
    // The combo box and the dialog's own user list must both shrink; if they fell out of step,
    // choosing item 0 below would fill another account's password.
    ASSERT_EQ(dlg->ListUsers().size(), 1);
    Account(*dlg)->setCurrentIndex(0);
    EXPECT_EQ(Account(*dlg)->currentText(), QStringLiteral("demo"));
    EXPECT_EQ(Password(*dlg)->text(), QStringLiteral("demo123"));

    // Only the account row went; a later dialog no longer lists it.
    auto later = NewDialog();
    EXPECT_EQ(Account(*later)->count(), 1);
    EXPECT_EQ(Account(*later)->itemText(0), QStringLiteral("demo"));
}

// The account with the highest local id is removed with the delete icon; a new account gets
// another id and sees none of its customers, and the removed account, signing in again, gets
// its id and its customers back.
TEST_F(DlgLoginTest, ARemovedAccountsIdIsNeverGivenToTheNextAccount)
{
    // agent00 signs in first and agent01 second, so agent01 holds the highest local id.
    ASSERT_TRUE(env.gateway()->LoadState(AccountsState({{QStringLiteral("agent00"), QStringLiteral("pw0")},
                                                        {QStringLiteral("agent01"), QStringLiteral("pw1")},
                                                        {QStringLiteral("user01"), QStringLiteral("pw2")}})));
    TClock::SetFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    int agentId = 0;
    {
        auto first = NewDialog();
        ASSERT_TRUE(SignIn(*first, QStringLiteral("agent00"), QStringLiteral("pw0"), true));
        TClock::Advance(60000);
        ASSERT_TRUE(SignIn(*first, QStringLiteral("agent01"), QStringLiteral("pw1"), true));
        agentId = env.dm().UserId;
    }
    // Returns -1 when the query yields no row.
    const auto customersOf = [this](int userId) {
        Statement q(env.dm().Db(), QStringLiteral("select count(*) from CustomerInfo where UserId=?"));
        q.bind(1, userId);
        return q.step() ? q.columnInt(0) : -1;
    };
    for (int i = 0; i < 5; ++i) {
        Statement add(env.dm().Db(), QStringLiteral("insert into CustomerInfo (UserId,Name,MobileNumber) values(?,?,?)"));
        add.bind(1, agentId);
        add.bind(2, QStringLiteral("客户%1").arg(i));
        add.bind(3, QStringLiteral("1380000000%1").arg(i));
        ASSERT_TRUE(add.exec());
    }

    auto dlg = NewDialog();
    ASSERT_EQ(Account(*dlg)->currentText(), QStringLiteral("agent01"));
    Click(dlg->findChild<QLabel *>(QStringLiteral("Image1")));
    ASSERT_EQ(Account(*dlg)->count(), 1);
    // coalesce turns a null password into "", so "|0" means no saved password and SavePass 0,
    // while the row itself still exists.
    EXPECT_EQ(RowValue(QStringLiteral("select coalesce(UserPass,'')||'|'||SavePass from SysUserInfo where ID=?"), agentId),
              QStringLiteral("|0"))
        << "the saved password is forgotten";

    ASSERT_TRUE(SignIn(*dlg, QStringLiteral("user01"), QStringLiteral("pw2"), false));
    // The removed account's row still exists, so the new account's id must be larger and none of
    // agent01's five customers appear under it.
    EXPECT_GT(env.dm().UserId, agentId);
    EXPECT_EQ(customersOf(env.dm().UserId), 0);
    auto later = NewDialog();
    // Only agent00 and user01 are listed.
    EXPECT_EQ(Account(*later)->count(), 2) << "agent01 stays off the list";

    ASSERT_TRUE(SignIn(*later, QStringLiteral("agent01"), QStringLiteral("pw1"), false));
    EXPECT_EQ(env.dm().UserId, agentId);
    EXPECT_EQ(customersOf(agentId), 5);
    // Signing in again with its old id puts agent01 back among the three listed accounts.
    EXPECT_EQ(Account(*NewDialog())->count(), 3) << "signing in again lists it again";
}

TEST_F(DlgLoginTest, NamesWithQuotesOrOver40CharactersAreStoredAndMatchedExactly)
{
    // Single and double quotes and an ampersand in the name, and quotes in the passwords, must be
    // stored and read back unchanged.
    const QString quoted = QStringLiteral("O'Brien \"shop\" & co");
    // 45 characters, past 40.
    const QString longName = QStringLiteral("x").repeated(45);
    QString error;
    ASSERT_TRUE(env.gateway()->LoadState(AccountsState({{quoted, QStringLiteral("pw'O'B")},
                                                        {longName, QStringLiteral("pw'xxx")}}),
                                         &error))
        << error.toStdString();

    TClock::SetFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    {
        auto first = NewDialog();
        ASSERT_TRUE(SignIn(*first, quoted, QStringLiteral("pw'O'B"), true));
        TClock::Advance(60000);
        ASSERT_TRUE(SignIn(*first, longName, QStringLiteral("pw'xxx"), true));
        EXPECT_EQ(env.dm().UserName, longName);
    }
    auto dlg = NewDialog();
    ASSERT_EQ(Account(*dlg)->count(), 2);
    // The long name signed in a minute later, so it comes first.
    EXPECT_EQ(Account(*dlg)->itemText(0), longName);
    EXPECT_EQ(Account(*dlg)->itemText(1), quoted);
    Account(*dlg)->setCurrentIndex(1);
    EXPECT_EQ(Password(*dlg)->text(), QStringLiteral("pw'O'B"));
    // A name one character shorter is another account.
    Account(*dlg)->setEditText(longName.left(44));
    EXPECT_TRUE(Password(*dlg)->text().isEmpty());
}

TEST_F(DlgLoginTest, AccountsDifferingOnlyInCasePreferTheExactName)
{
    const QString names[] = {QStringLiteral("Shop"), QStringLiteral("shop")};
    ASSERT_TRUE(env.gateway()->LoadState(AccountsState({{names[0], names[0] + QStringLiteral("-pw")},
                                                        {names[1], names[1] + QStringLiteral("-pw")}})));
    TClock::SetFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    {
        auto first = NewDialog();
        // "Shop" signs in first and "shop" a minute later, each with its password saved.
        for (const QString &name : names) {
            ASSERT_TRUE(SignIn(*first, name, name + QStringLiteral("-pw"), true));
            TClock::Advance(60000);
        }
    }
    auto dlg = NewDialog();
    for (const QString &name : names) {
        // Each exact name must get its own password, not the one of the other name that matches
        // only without regard to case.
        Account(*dlg)->setEditText(name);
        EXPECT_EQ(Password(*dlg)->text(), name + QStringLiteral("-pw"));
    }
    // Removing "shop" removes that row, not "Shop".
    Account(*dlg)->setEditText(QStringLiteral("shop"));
    Click(dlg->findChild<QLabel *>(QStringLiteral("Image1")));
    auto later = NewDialog();
    ASSERT_EQ(Account(*later)->count(), 1);
    EXPECT_EQ(Account(*later)->itemText(0), QStringLiteral("Shop"));
}

TEST_F(DlgLoginTest, ServiceLinksAndStartWithTheSession)
{
    // One "label=number" pair per line; the dialog shows and links the first number, and reopening
    // means the value is read from the database as at program start.
    env.dm().SetSystemParam(QStringLiteral("ServiceQQs"), QStringLiteral("售前=10001\n售后=10002"));
    env.ReopenDatabase();
    auto dlg = NewDialog();
    EXPECT_EQ(dlg->findChild<QLabel *>(QStringLiteral("LabelQQ"))->text(), QStringLiteral("10001"));
    EXPECT_EQ(dlg->findChild<QLabel *>(QStringLiteral("LabelPhone"))->text(), env.dm().CompanyPhone());
    Click(dlg->findChild<QLabel *>(QStringLiteral("imgQQ")));
    ASSERT_EQ(env.links.opened.size(), 1);
    // The QQ picture opens the chat link for the first number.
    EXPECT_EQ(env.links.opened.constFirst().toString(), QStringLiteral("tencent://message/?uin=10001&Site=-&Menu=yes"));

    // Each click stores the box's state at once, as "1" or "0".
    auto *runOnStart = dlg->findChild<QCheckBox *>(QStringLiteral("chkRunOnWindowStart"));
    EXPECT_FALSE(runOnStart->isChecked());
    Click(runOnStart);
    EXPECT_EQ(env.dm().GetSystemParamStr(QStringLiteral("RunOnWindowStart"), QString()), QStringLiteral("1"));
    Click(runOnStart);
    EXPECT_EQ(env.dm().GetSystemParamStr(QStringLiteral("RunOnWindowStart"), QString()), QStringLiteral("0"));
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

TEST_F(DlgLoginTest, EmptyServiceListMakesTheQQPictureDoNothing)
{
    auto dlg = NewDialog();
    // With no service numbers stored, the click opens no link.
    Click(dlg->findChild<QLabel *>(QStringLiteral("imgQQ")));
    EXPECT_TRUE(env.links.opened.isEmpty());
}

} // namespace
