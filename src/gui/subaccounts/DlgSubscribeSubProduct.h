#pragma once

#include "core/gateway/GatewayTypes.h"

#include <QDialog>
#include <QList>

#include <memory>

class TSmsInterface;
namespace Ui {
class DlgSubscribeSubProduct;
}

/// Moves balance of one of the agent's products to a sub-account ("减少" ticked: back from it).
/// It closes with OK only after the gateway accepted; a refusal is shown and the dialog stays
/// open. Made for one use.
class TDlgSubscribeSubProduct final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgSubscribeSubProduct)

public:
    explicit TDlgSubscribeSubProduct(TSmsInterface &sms, QWidget *parent = nullptr);
    ~TDlgSubscribeSubProduct() override;

    /// The sub-account whose product is recharged.
    QString SubAccount;

    /// Lists the agent's products in their order and selects the one with id `productId`, else
    /// the first.
    void SetProducts(const QList<TSmsProductInfo> &products, const QString &productId);

public slots:
    void accept() override;

private:
    TSmsInterface &m_sms;
    std::unique_ptr<Ui::DlgSubscribeSubProduct> m_ui;
    bool m_busy = false; ///< the gateway has the request
};
