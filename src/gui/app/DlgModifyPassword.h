#pragma once

#include <QDialog>

#include <memory>

class TSmsInterface;
namespace Ui {
class DlgModifyPassword;
}

/// Changes the signed-in account's password at the gateway. The password saved for the sign-in
/// dialog is not touched here; the next successful sign-in replaces it.
class TDlgModifyPassword final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgModifyPassword)

public:
    explicit TDlgModifyPassword(TSmsInterface &sms, QWidget *parent = nullptr);
    ~TDlgModifyPassword() override;

public slots:
    void accept() override;

private:
    TSmsInterface &m_sms;
    std::unique_ptr<Ui::DlgModifyPassword> m_ui;
    bool m_busy = false; ///< the gateway has the request
};
