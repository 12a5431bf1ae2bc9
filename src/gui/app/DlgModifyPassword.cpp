#include "gui/app/DlgModifyPassword.h"

#include "gui/widgets/MessageService.h"
#include "ui_DlgModifyPassword.h"

#include "core/gateway/SmsInterface.h"
#include "gui/widgets/Job.h"

TDlgModifyPassword::TDlgModifyPassword(TSmsInterface &sms, QWidget *parent)
    : QDialog(parent)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::DlgModifyPassword>())
{
    m_ui->setupUi(this);
    setFixedSize(sizeHint());
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgModifyPassword::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgModifyPassword::reject);
}

TDlgModifyPassword::~TDlgModifyPassword() = default;

void TDlgModifyPassword::accept()
{
    if (m_busy)
        return;
    // Passwords are compared and sent exactly as typed: blanks may be part of a password.
    const QString oldPswd = m_ui->edtPswd->text();
    const QString newPswd = m_ui->edtNPswd->text();
    const QString confirm = m_ui->edtCPswd->text();
    if (oldPswd.isEmpty()) {
        MsgWarn(QStringLiteral("请输入旧密码！"));
        m_ui->edtPswd->setFocus();
        return;
    }
    if (newPswd.isEmpty()) {
        MsgWarn(QStringLiteral("请输入新密码！"));
        m_ui->edtNPswd->setFocus();
        return;
    }
    if (confirm != newPswd) {
        MsgWarn(QStringLiteral("确认密码不符！"));
        m_ui->edtCPswd->setFocus();
        return;
    }
    // On a worker, so the window keeps painting through a slow gateway; closed before the
    // answer, the dialog is gone and the answer is dropped.
    m_busy = true;
    TSmsInterface *sms = &m_sms;
    Jobs::RunWhileDisabled(
        this, {m_ui->btnOk}, [sms, oldPswd, confirm] { return sms->ModifyPassword(oldPswd, confirm); },
        [this](const QString &error) {
            m_busy = false;
            if (!error.isEmpty()) {
                MsgWarn(error);
                return;
            }
            MsgInfo(QStringLiteral("密码修改成功！"));
            QDialog::accept();
        });
}
