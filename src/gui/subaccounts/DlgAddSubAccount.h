#pragma once

#include <QDialog>

#include <memory>

class TSmsInterface;
namespace Ui {
class DlgAddSubAccount;
}

/// Creates one sub-account of the signed-in agent at the gateway. It closes with OK only after
/// the gateway accepted the new account; a refusal is shown and the dialog stays open for
/// correction. Made for one use.
class TDlgAddSubAccount final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgAddSubAccount)

public:
    explicit TDlgAddSubAccount(TSmsInterface &sms, QWidget *parent = nullptr);
    ~TDlgAddSubAccount() override;

    /// The proposed extension code shown when the dialog opens.
    void SetExtno(const QString &extno);

public slots:
    void accept() override;

private:
    TSmsInterface &m_sms;
    std::unique_ptr<Ui::DlgAddSubAccount> m_ui;
    bool m_busy = false; ///< the gateway has the request
};
