#include "DlgAddSubAccount.h"

#include "ui_DlgAddSubAccount.h"

#include "app/MessageService.h"

#include "gateway/SmsInterface.h"
#include "subaccounts/SubAccountRules.h"

#include <QApplication>
#include <QRegularExpressionValidator>

namespace {

const QString kNoAccount = QStringLiteral("账号不能为空！");
const QString kNoPassword = QStringLiteral("密码不能为空！");
const QString kNoTrueName = QStringLiteral("企业名称不能为空！");
const QString kNoExtno = QStringLiteral("扩展码不能为空！");
const QString kAddFailed = QStringLiteral("添加子账号失败>>");

} // namespace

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
    m_ui->edtextno->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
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
    const struct
    {
        QLineEdit *edit;
        const QString &message;
    } required[] = {
        {m_ui->edtsubAccount, kNoAccount},
        {m_ui->edtsubPassword, kNoPassword},
        {m_ui->edttrueName, kNoTrueName},
        {m_ui->edtextno, kNoExtno},
    };
    for (const auto &r : required) {
        if (r.edit->text().trimmed().isEmpty()) {
            MsgInfo(r.message);
            r.edit->setFocus();
            return;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = m_sms.AddSubAccount(
        m_ui->edtsubAccount->text().trimmed(), m_ui->edtsubPassword->text().trimmed(),
        m_ui->edttrueName->text().trimmed(), QString(), TSubAccountRules::FormatExtno(m_ui->edtextno->text()), QString());
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        MsgWarn(kAddFailed + error);
        return;
    }
    QDialog::accept();
}
