#pragma once

#include "core/account/SavedAccounts.h"
#include "core/gateway/ServerAddress.h"

#include <QDialog>

#include <memory>

class TDataModule1;
class TSmsInterface;
namespace Ui {
class DlgLogin;
}

/// The sign-in dialog: asks for a gateway account and password, signs in at the gateway and
/// maps the account to its local user. It remembers the accounts that signed in on this
/// computer and fills in a saved password. Created once by the main window and shown again to
/// switch accounts; the account list is read only at creation.
///
/// The gateway request runs on a worker thread so the dialog stays responsive; the buttons are
/// disabled meanwhile and the dialog cannot be closed until the answer is in.
class TDlgLogin final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgLogin)

public:
    TDlgLogin(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TDlgLogin() override;

    /// True while the gateway is being asked.
    bool IsBusy() const { return m_busy; }
    /// The saved-account list, parallel to the account box's entries.
    const QList<TSavedAccount> &ListUsers() const { return FListUsers; }

    /// Index of `name` in the account box: an exact match first, else one that differs only
    /// in letter case; -1 when there is none.
    int FindAccount(const QString &name) const;

public slots:
    /// Checks the input and starts the sign-in; the dialog closes with OK once it succeeded.
    void accept() override;
    void reject() override;

signals:
    /// A sign-in attempt has ended (succeeded or not); the dialog may still be open.
    void SignInFinished(bool ok);

private:
    void cmbAccountChange(const QString &text);
    void Image1Click();
    void chkRunOnWindowStartClick(bool checked);
    void QQClick();
    void LoginFinished(const QString &error);
    /// Records the sign-in with `userPass` as the saved password's value and closes with OK.
    void FinishSignIn(const QString &userPass);
    void SetBusy(bool busy);
    void ShowAdvanced(bool show);

    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    std::unique_ptr<Ui::DlgLogin> m_ui;
    QList<TSavedAccount> FListUsers;
    bool m_busy = false;
    // What the pending sign-in was started with (the fields may change while it runs).
    QString m_pendingAccount;
    QString m_pendingPassword;
    bool m_pendingSavePass = false;
    /// The address typed for the running sign-in, kept once the gateway accepted the account.
    TServerAddress m_pendingServer;
};
