#pragma once

#include <QDialog>

#include <memory>

class TDataModule1;
namespace Ui {
class DlgAbout;
}

/// Shows the program version and the operator's contact details. Its texts are read once, when
/// the dialog is created at start.
class TDlgAbout final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgAbout)

public:
    explicit TDlgAbout(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgAbout() override;

private:
    std::unique_ptr<Ui::DlgAbout> m_ui;
};
