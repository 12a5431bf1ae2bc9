#pragma once

#include <QDialog>

#include <memory>

class TDataModule1;
namespace Ui {
class DlgSetting;
}

/// The settings dialog. Each control placed directly on one of its parameter panels edits the
/// system parameter named like the control without its three-letter prefix
/// (chkMinTrayIcon -> MinTrayIcon); a control's "tag" property, when greater than 0, is the
/// default shown for an absent parameter. Adding a setting therefore needs only a control.
class TDlgSetting final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgSetting)

public:
    explicit TDlgSetting(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgSetting() override;

    /// Fills every mapped control from its parameter. Runs each time the dialog is shown.
    void LoadParams();
    /// Stores every mapped control's value in one transaction.
    bool SaveParams();

    /// The parameter a control edits: its name without the prefix; empty for a control that
    /// edits nothing (labels, buttons).
    static QString ParamNameOf(const QWidget *control);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<QWidget *> MappedControls() const;

    TDataModule1 &m_dm;
    std::unique_ptr<Ui::DlgSetting> m_ui;
    QList<QWidget *> m_panels;
};
