/*
 * Dialog that recharges a sub-account's product. SetProducts fills the product choice first.
 * accept then checks that a product is chosen and that the amount converts through
 * TSubAccountRules::SendNum together with the check box, and sends the request to the gateway on a
 * worker. Only an empty error from the gateway closes the dialog with OK. m_busy turns away
 * further clicks while the request is out.
 */
#include "gui/subaccounts/DlgSubscribeSubProduct.h"

#include "ui_DlgSubscribeSubProduct.h"

#include "gui/app/MessageService.h"

#include "core/gateway/SmsInterface.h"
#include "core/subaccounts/SubAccountRules.h"
#include "gui/widgets/Job.h"

#include <QRegularExpressionValidator>

TDlgSubscribeSubProduct::TDlgSubscribeSubProduct(TSmsInterface &sms, QWidget *parent)
    : QDialog(parent)
    , m_sms(sms)
    , m_ui(std::make_unique<Ui::DlgSubscribeSubProduct>())
{
    m_ui->setupUi(this);
    // Digits only. The check box state is passed to SendNum separately.
    m_ui->edtSendNum->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    setFixedSize(sizeHint());
    connect(m_ui->btnOk, &QPushButton::clicked, this, &TDlgSubscribeSubProduct::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TDlgSubscribeSubProduct::reject);
}

TDlgSubscribeSubProduct::~TDlgSubscribeSubProduct() = default;

void TDlgSubscribeSubProduct::SetProducts(const QList<TSmsProductInfo> &products, const QString &productId)
{
    m_ui->cmbProduct->clear();
    int selected = 0;
    for (const TSmsProductInfo &p : products) {
        // Records the index the matching product will get before it is added. With no match, or an
        // empty id, `selected` stays 0, the first product.
        if (!productId.isEmpty() && p.ID == productId)
            selected = m_ui->cmbProduct->count();
        m_ui->cmbProduct->addItem(p.Name, p.ID);
    }
    // An empty product list gives index -1, which accept then refuses.
    m_ui->cmbProduct->setCurrentIndex(products.isEmpty() ? -1 : selected);
}

void TDlgSubscribeSubProduct::accept()
{
    if (m_busy)
        return;
    if (m_ui->cmbProduct->currentIndex() < 0) {
        MsgInfo(S(CommonTexts::ChooseProduct));
        m_ui->cmbProduct->setFocus();
        return;
    }
    const auto sendNum = TSubAccountRules::SendNum(m_ui->edtSendNum->text(), m_ui->chkDown->isChecked());
    if (!sendNum) {
        MsgInfo(S(SubAccountTexts::NoAmount));
        m_ui->edtSendNum->setFocus();
        return;
    }
    // On a worker, so the window keeps painting through a slow gateway; closed before the
    // answer, the dialog is gone and the answer is dropped.
    m_busy = true;
    TSmsInterface *sms = &m_sms;
    Jobs::RunWhileDisabled(
        this, {m_ui->btnOk},
        [sms, account = SubAccount, productId = m_ui->cmbProduct->currentData().toString(), amount = *sendNum] {
            return sms->AgentProductSubscribe(account, productId, amount);
        },
        [this](const QString &error) {
            // Cleared first, so a refused recharge can be corrected and sent again.
            m_busy = false;
            if (!error.isEmpty()) {
                MsgWarn(S(SubAccountTexts::RechargeFailed) + error);
                return;
            }
            QDialog::accept();
        });
}
