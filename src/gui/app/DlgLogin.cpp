/*
 * Runs a sign-in in steps. The constructor fills the account box from the saved accounts and shows
 * the contact details, and cmbAccountChange restores the saved-password state of the chosen
 * account. accept checks the input and hands the gateway login to a worker job. LoginFinished then
 * reports an error, or waits for the password store when the password is to be kept, and
 * FinishSignIn records the local user, stores the server address and closes with OK. While any of
 * this runs, m_busy blocks accept, reject and account removal, and the m_pending members carry the
 * input through the asynchronous steps.
 */
#include "gui/app/DlgLogin.h"

#include "gui/app/AppIcons.h"
#include "gui/app/AppSetup.h"
#include "gui/widgets/MessageService.h"
#include "gui/app/ServiceQQs.h"
#include "gui/app/UrlOpener.h"
#include "ui_DlgLogin.h"

#include "core/app/Common.h"
#include "core/account/PasswordStore.h"
#include "core/account/SignIn.h"
#include "core/db/DataModule.h"
#include "core/gateway/ServerAddress.h"
#include "core/gateway/SmsInterface.h"
#include "gui/widgets/Job.h"
#include "core/util/Texts.h"

#include <QApplication>

TDlgLogin::TDlgLogin(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::DlgLogin>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ui->imgLogo->setPixmap(TAppIcons::Pixmap(QStringLiteral("app")).scaled(40, 40, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation));
    m_ui->lblTitle->setText(ApplicationTitle());
    m_ui->Image1->setPixmap(TAppIcons::Pixmap(QStringLiteral("delete")));
    m_ui->imgQQ->setPixmap(TAppIcons::Pixmap(QStringLiteral("qq")));
    // Typed names keep their letters: the box neither completes nor inserts on its own.
    m_ui->cmbAccount->setCompleter(nullptr);
    m_ui->cmbAccount->setInsertPolicy(QComboBox::NoInsert);
    m_ui->cmbAccount->lineEdit()->setMaxLength(256);

    connect(m_ui->cmbAccount, &QComboBox::editTextChanged, this, &TDlgLogin::cmbAccountChange);
    connect(m_ui->Image1, &TClickLabel::clicked, this, &TDlgLogin::Image1Click);
    connect(m_ui->chkRunOnWindowStart, &QCheckBox::clicked, this, &TDlgLogin::chkRunOnWindowStartClick);
    connect(m_ui->imgQQ, &TClickLabel::clicked, this, &TDlgLogin::QQClick);
    connect(m_ui->LabelQQ, &TClickLabel::clicked, this, &TDlgLogin::QQClick);
    connect(m_ui->btnAdvanced, &QToolButton::toggled, this, &TDlgLogin::ShowAdvanced);
    connect(m_ui->suiButton1, &QPushButton::clicked, this, &TDlgLogin::accept);
    connect(m_ui->suiButton2, &QPushButton::clicked, this, &TDlgLogin::reject);

    // The list and the box are filled in the same order, so an index from FindAccount addresses
    // both; Image1Click keeps them in step when it removes a row.
    FListUsers = LoadSavedAccounts(dm);
    for (const TSavedAccount &account : std::as_const(FListUsers))
        m_ui->cmbAccount->addItem(account.UserName);
    if (!FListUsers.isEmpty()) {
        m_ui->cmbAccount->setCurrentIndex(0);
        // Called explicitly so the first account's password state is set whether or not
        // setCurrentIndex emitted editTextChanged.
        cmbAccountChange(m_ui->cmbAccount->currentText());
    } else {
        m_ui->cmbAccount->setEditText(QString());
    }
    m_ui->edtServerIp->setText(dm.GetServerIp());
    // The panel with the server address starts hidden; accept opens it when the address is
    // missing.
    ShowAdvanced(false);
    // The note about saving passwords is shown only when the store reports it is unavailable; the
    // answer arrives later, through the callback.
    TPasswordStore::Probe(this, [this](bool available) { m_ui->lblSavePassNote->setVisible(!available); });

    const QList<TServiceQQ> qqs = ParseServiceQQs(dm.ServiceQQs());
    // Only the first service number is shown, and QQClick opens a chat with that same first
    // number.
    if (!qqs.isEmpty())
        m_ui->LabelQQ->setText(qqs.constFirst().number);
    m_ui->LabelPhone->setText(dm.CompanyPhone());
    const QString site = dm.CompanyWebSite();
    m_ui->LabelWebSite->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                    .arg(WebSiteUrl(site).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                         site.toHtmlEscaped()));
    connect(m_ui->LabelWebSite, &QLabel::linkActivated, this,
            [site] { TUrlOpener::Instance().Open(WebSiteUrl(site)); });
    m_ui->cmbAccount->setFocus();
}

TDlgLogin::~TDlgLogin() = default;

// Two passes, so an exact match beats an earlier case-insensitive one: with items "Bob" and "bob",
// the name "bob" gives 1, not 0.
int TDlgLogin::FindAccount(const QString &name) const
{
    const QComboBox *box = m_ui->cmbAccount;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == name)
            return i;
    }
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TDlgLogin::cmbAccountChange(const QString &text)
{
    const int i = FindAccount(text);
    // Text that matches no saved account, or an index past the list, leaves the password field
    // empty.
    if (i < 0 || i >= FListUsers.size()) {
        m_ui->edtPswd->clear();
        return;
    }
    const TSavedAccount &account = FListUsers.at(i);
    if (account.SavePass == 1) {
        // Cleared first, so the previous account's password never stays in the field while the
        // store is asked.
        m_ui->edtPswd->clear();
        m_ui->chkSavePass->setChecked(true);
        // A password in the key store comes back later; it is filled in only if the same
        // account is still chosen and nothing has been typed meanwhile.
        const QString name = account.UserName;
        TPasswordStore::Load(name, account.UserPass, this, [this, name](const QString &password) {
            // Comparing indexes rather than texts tolerates letter case: typing "ALICE" while
            // "alice" is being loaded still counts as the same account.
            if (FindAccount(m_ui->cmbAccount->currentText()) == FindAccount(name) && m_ui->edtPswd->text().isEmpty())
                m_ui->edtPswd->setText(password);
        });
    } else {
        m_ui->edtPswd->clear();
        m_ui->chkSavePass->setChecked(false);
    }
}

void TDlgLogin::Image1Click()
{
    if (m_busy)
        return;
    const QString text = m_ui->cmbAccount->currentText();
    if (text.isEmpty())
        return;
    // The row removed is the saved account the box shows (which may differ in letter case from
    // what was typed), so that the database and both lists stay in step.
    const int i = FindAccount(text);
    const QString name = i >= 0 ? m_ui->cmbAccount->itemText(i) : text;
    // The database row and the stored password are removed even when the text matches no entry in
    // the box.
    RemoveSavedAccount(m_dm, name);
    TPasswordStore::Remove(name);
    if (i >= 0) {
        // Signals are blocked so that removing and clearing do not run cmbAccountChange on the
        // intermediate texts.
        const QSignalBlocker block(m_ui->cmbAccount);
        m_ui->cmbAccount->removeItem(i);
        if (i < FListUsers.size())
            FListUsers.removeAt(i);
    }
    const QSignalBlocker block(m_ui->cmbAccount);
    m_ui->cmbAccount->setCurrentIndex(-1);
    m_ui->cmbAccount->setEditText(QString());
    m_ui->edtPswd->clear();
}

void TDlgLogin::chkRunOnWindowStartClick(bool checked)
{
    // The parameter is written before the system setting is tried, so it stays as chosen even when
    // SetRunOnWindowStart fails and only a warning is shown.
    m_dm.SetSystemParam(QStringLiteral("RunOnWindowStart"), checked ? QStringLiteral("1") : QStringLiteral("0"));
    if (!SetRunOnWindowStart(checked))
        MsgWarn(QStringLiteral("无法设置开机运行！"));
}

void TDlgLogin::QQClick()
{
    const QList<TServiceQQ> qqs = ParseServiceQQs(m_dm.ServiceQQs());
    if (!qqs.isEmpty())
        TUrlOpener::Instance().Open(QQChatUrl(qqs.constFirst().number));
}

void TDlgLogin::ShowAdvanced(bool show)
{
    m_ui->pnlAdvanced->setVisible(show);
    m_ui->btnAdvanced->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
}

// Each SetBusy(true) pushes an override cursor and each SetBusy(false) pops one, so the calls must
// pair; each path after accept shown here ends in exactly one SetBusy(false).
void TDlgLogin::SetBusy(bool busy)
{
    m_busy = busy;
    m_ui->suiButton1->setEnabled(!busy);
    m_ui->suiButton2->setEnabled(!busy);
    m_ui->Image1->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TDlgLogin::accept()
{
    if (m_busy)
        return;
    const QString account = m_ui->cmbAccount->currentText();
    const QString password = m_ui->edtPswd->text();
    // Trimming is used only for the emptiness check; the account and password are sent as typed.
    if (account.trimmed().isEmpty()) {
        MsgWarn(QStringLiteral("请输入帐号！"));
        m_ui->cmbAccount->setFocus();
        return;
    }
    if (password.trimmed().isEmpty()) {
        MsgWarn(QStringLiteral("请输入密码！"));
        m_ui->edtPswd->setFocus();
        return;
    }
    const TServerAddress server = ParseServerAddress(m_ui->edtServerIp->text());
    if (server.ServerIp.isEmpty()) {
        MsgWarn(QStringLiteral("请输入服务器地址！"));
        ShowAdvanced(true);
        // Checking the toggle keeps the button in step with the panel that ShowAdvanced just
        // opened.
        m_ui->btnAdvanced->setChecked(true);
        m_ui->edtServerIp->setFocus();
        return;
    }
    // A scheme typed in front chooses the protocol, as it does for the command-line tool. The
    // address is kept only once the gateway there accepted the account: a mistyped one must not
    // replace the one that works.
    m_ui->edtServerIp->setText(server.ServerIp);
    m_pendingServer = server;
    // Without a typed scheme, the stored HttpProtocol parameter is used, or empty when it is
    // unset; the URL prefix is that protocol text followed directly by the address and a slash.
    const QString protocol = server.Protocol.isEmpty()
                                 ? m_dm.GetSystemParam(QStringLiteral("HttpProtocol"), QString())
                                 : server.Protocol;
    const QString urlPath = protocol + server.ServerIp + QStringLiteral("/");

    m_pendingAccount = account;
    m_pendingPassword = password;
    m_pendingSavePass = m_ui->chkSavePass->isChecked();
    SetBusy(true);
    // The worker lambda captures only the interface pointer and copies of the strings and touches
    // no widget; only the result callback reaches the dialog.
    TSmsInterface *sms = &m_sms;
    Jobs::RunThenCallback(
        this, [sms, account, password, urlPath] { return sms->Login(account, password, urlPath); },
        [this](const QString &error) { LoginFinished(error); });
}

void TDlgLogin::LoginFinished(const QString &error)
{
    // On failure the dialog stays open for another try, and the typed password is dropped from
    // memory.
    if (!error.isEmpty()) {
        SetBusy(false);
        m_pendingPassword.clear();
        MsgWarn(error);
        emit SignInFinished(false);
        return;
    }
    // Without saving, any password stored earlier for the account is removed so that a later visit
    // does not fill it in; FinishSignIn then gets an empty userPass.
    if (!m_pendingSavePass) {
        TPasswordStore::Remove(m_pendingAccount);
        FinishSignIn(QString());
        return;
    }
    // The dialog stays busy until the key store has answered (or given up).
    TPasswordStore::Save(m_pendingAccount, m_pendingPassword, this,
                         [this](const QString &userPass) { FinishSignIn(userPass); });
}

void TDlgLogin::FinishSignIn(const QString &userPass)
{
    SetBusy(false);
    QString dbError;
    // userPass is what the store answered to Save, passed on to be kept with the local user's
    // record.
    const bool signedIn =
        SignInLocalUser(m_dm, m_pendingAccount, m_pendingPassword, m_pendingSavePass, &dbError, &userPass);
    // Cleared whether or not the record was written.
    m_pendingPassword.clear();
    if (!signedIn) {
        MsgErr(S(CommonTexts::DbError) + dbError);
        emit SignInFinished(false);
        return;
    }
    // The address is saved only after the gateway accepted and the local user was recorded; a
    // protocol is written only when one was typed, so a bare address keeps the stored one.
    m_dm.SetServerIp(m_pendingServer.ServerIp);
    if (!m_pendingServer.Protocol.isEmpty())
        m_dm.SetSystemParam(QStringLiteral("HttpProtocol"), m_pendingServer.Protocol);
    emit SignInFinished(true);
    // The base accept is called directly, because the overridden accept would start another
    // sign-in now that m_busy is false.
    QDialog::accept();
}

void TDlgLogin::reject()
{
    // A running sign-in changes the gateway client's account when it ends: wait for it.
    if (m_busy)
        return;
    QDialog::reject();
}
