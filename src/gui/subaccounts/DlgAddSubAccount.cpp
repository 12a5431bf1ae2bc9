/*
 * Dialog that checks the four fields of a new sub-account and sends them to the gateway on a
 * worker thread, closing with OK only when the gateway returns an empty error. accept asks
 * TSubAccountRules which field is missing first and focuses that box. Otherwise it hands trimmed
 * copies and the formatted extension to Jobs::RunWhileDisabled. m_busy turns away further OK
 * clicks until the answer's callback clears it.
 */
#include "gui/subaccounts/DlgAddSubAccount.h"

#include "ui_DlgAddSubAccount.h"

#include "gui/widgets/MessageService.h"

#include "core/gateway/SmsInterface.h"
#include "core/subaccounts/SubAccountRules.h"
#include "gui/widgets/Job.h"

#include <QRegularExpressionValidator>

TDlgAddSubAccount::TDlgAddSubAccount(TSmsInterface &sms, QWidget *parent)
    : QDialog(parent)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::DlgAddSubAccount>())
{
    m_ui->setupUi(this);
    // Account and password travel as plain form text: only printable ASCII can be typed.
    auto *ascii = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7e]*")), this);
    m_ui->edtsubAccount->setValidator(ascii);
    m_ui->edtsubPassword->setValidator(ascii);
    // The extension box takes digits only. An empty text still passes the validator, so an empty
    // extension is left to the field check in accept.
    m_ui->edtextno->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // Fixed at the laid-out size, so the dialog cannot be resized.
    setFixedSize(sizeHint());
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgAddSubAccount::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgAddSubAccount::reject);
}

TDlgAddSubAccount::~TDlgAddSubAccount() = default;

void TDlgAddSubAccount::SetExtno(const QString &extno)
{
    m_ui->edtextno->setText(extno);
}

void TDlgAddSubAccount::accept()
{
    if (m_busy)
        return;
    const TSubAccountRules::TNewSubAccount sub{m_ui->edtsubAccount->text(), m_ui->edtsubPassword->text(),
                                               m_ui->edttrueName->text(), m_ui->edtextno->text()};
    QString message;
    // Looked up by the integer value of the field FirstMissing reports, so this order has to
    // follow the TNewField order. The null first slot is never focused, because the None case
    // skips the lookup.
    QLineEdit *const boxes[] = {nullptr, m_ui->edtsubAccount, m_ui->edtsubPassword, m_ui->edttrueName,
                                m_ui->edtextno};
    if (const auto missing = TSubAccountRules::FirstMissing(sub, &message);
        missing != TSubAccountRules::TNewField::None) {
        MsgInfo(message);
        boxes[static_cast<int>(missing)]->setFocus();
        return;
    }
    // On a worker, so the window keeps painting through a slow gateway; closed before the
    // answer, the dialog is gone and the answer is dropped.
    m_busy = true;
    // A plain pointer is captured so the worker lambda needs neither `this` nor a reference
    // member.
    TSmsInterface *sms = &m_sms;
    Jobs::RunWhileDisabled(
        this, {m_ui->btnOk},
        [sms, account = sub.account.trimmed(), password = sub.password.trimmed(), trueName = sub.trueName.trimmed(),
         extno = TSubAccountRules::FormatExtno(sub.extno)] {
            // The two empty strings fill AddSubAccount parameters this dialog does not collect. An
            // empty returned string means the gateway accepted.
            return sms->AddSubAccount(account, password, trueName, QString(), extno, QString());
        },
        [this](const QString &error) {
            // Cleared before the result is looked at, so after a refusal the user can correct the
            // fields and press OK again.
            m_busy = false;
            if (!error.isEmpty()) {
                MsgWarn(S(SubAccountTexts::AddFailed) + error);
                return;
            }
            QDialog::accept();
        });
}
