#pragma once

#include <QFrame>

#include <memory>

class QTimer;
class TAutoRemindSender;
class TDataModule1;
namespace Ui {
class FrmCustomPrompt;
}

/// One date field on the reminder page: this month's count, whether automatic reminders are
/// on, and today's due customers, blinking until today's reminders are read. Loading a row
/// whose automatic message is due hands it to the automatic sender.
class TFrmCustomPrompt final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmCustomPrompt)

public:
    /// `sender` may be null: the row then never submits by itself.
    TFrmCustomPrompt(TDataModule1 &dm, TAutoRemindSender *sender, QWidget *parent = nullptr);
    ~TFrmCustomPrompt() override;

    qint64 ID() const { return m_id; }
    /// Loads the row of field definition `id`.
    void SetID(qint64 id);
    QString FieldName() const { return m_fieldName; }
    int Count() const { return m_count; }
    bool IsBlinking() const;
    /// Today's reminders of this row were seen: stored as read, and the row stops blinking.
    void MarkRead();

signals:
    /// The field name was clicked: the customers due in this field are asked for.
    void FieldNameClicked(const QString &fieldName);
    /// The settings link was clicked: the reminder settings of this row are asked for.
    void SettingsClicked(qint64 id);
    /// Today's link was clicked: the reminder message of this row is asked for (the row counts
    /// as read from then on).
    void SendReminderClicked(qint64 id);

private slots:
    void lblFieldNameClick();
    void lblFieldSettingClick();
    void lblTodayClick();

private:
    void TimerAutoRemindTimer();
    void StopBlinking();
    void AutoSendDone(qint64 id, bool ok);

    TDataModule1 &m_dm;
    TAutoRemindSender *m_sender;
    std::unique_ptr<Ui::FrmCustomPrompt> m_ui;
    QTimer *TimerAutoRemind;
    qint64 m_id = 0;
    QString m_fieldName;
    int m_count = 0;
    bool m_yellow = false;
};
