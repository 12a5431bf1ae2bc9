#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QTimer;
class TDataModule1;
class TVarRecipientsModel;
namespace Ui {
class DlgSmsVarPreview;
}

/// "短信预览": every recipient's own text of a variable send, with its billing units and
/// the units of the whole send. Set the three fields, then show the dialog; it fills itself
/// shortly after it appears, so it is on screen while a long table is worked through.
class TDlgSmsVarPreview final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgSmsVarPreview)

public:
    TDlgSmsVarPreview(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgSmsVarPreview() override;

    QString SmsNote;        ///< the text with its placeholders
    QStringList ListFields; ///< the variable names, in column order
    QString TableName;      ///< the recipient table

    /// True once the rows of this showing are in place.
    bool IsFilled() const { return m_filled; }
    /// Billing units of all rows shown.
    int TotalUnits() const { return m_units; }
    TVarRecipientsModel *Rows() const { return m_model; }

    /// Delay between showing and filling.
    static constexpr int FillDelayMs = 300;

public slots:
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void ApplyRowHeight();

    TDataModule1 &m_dm;
    std::unique_ptr<Ui::DlgSmsVarPreview> m_ui;
    TVarRecipientsModel *m_model = nullptr;
    QTimer *m_timer1 = nullptr;
    bool m_filled = false;
    bool m_rowHeightSet = false;
    int m_units = 0;
};
