#pragma once

#include <QDialog>

#include <memory>

class TDataModule1;
class TSmsInterface;
namespace Ui {
class DlgCustomPrompt;
}

/// "自动提醒设置": the automatic-reminder settings of one date field (on or off, the
/// recipient's appellation in the text, the daily send time, the product and the text). The
/// settings are read again at every showing; OK saves them after its checks.
class TDlgCustomPrompt final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgCustomPrompt)

public:
    TDlgCustomPrompt(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TDlgCustomPrompt() override;

    /// The field definition row being edited.
    qint64 ID = 0;

    void accept() override;

    /// Inserts the appellation mark at the caret, or removes it everywhere, as the option says.
    void ApplyAppellationOption();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void chkAutoRemindClick();
    void chkAutoRemindInsertAppellationClick();
    void chkAutoRemindSendSmsClick();

private:
    void LoadSettings();
    /// Sending at a time needs reminders on; the time needs sending at a time.
    void EnableDependentOptions();

    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    std::unique_ptr<Ui::DlgCustomPrompt> m_ui;
};
