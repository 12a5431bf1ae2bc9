#pragma once

#include <QWidget>

#include "gui/widgets/Page.h"

#include <memory>

class TAutoRemindSender;
class TDataModule1;
class TDlgCustomPrompt;
class TFrmCustomPrompt;
class TSmsInterface;
namespace Ui {
class FrmPrompt;
}

/// The reminder page "本月提醒": today's sent count, the birthday row and one row per custom
/// date field in use, each with this month's and today's customers. Rows whose automatic
/// message is due submit it through the page's automatic sender.
class TFrmPrompt final : public QWidget, public IPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmPrompt)

public:
    TFrmPrompt(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TFrmPrompt() override;

    QWidget *Widget() override { return this; }

    /// Today's sent count and all rows, read again.
    void InitDatas() override;
    /// Rebuilds the rows from the field definitions.
    void CreateCustomPrompts();

    QList<TFrmCustomPrompt *> Prompts() const;
    TAutoRemindSender &AutoSender() { return *m_sender; }

signals:
    /// The link on today's count.
    void TodaySmsClicked();
    /// The link "点击这里启用更多自定义字段".
    void EnableMoreFieldsClicked();
    /// A row's field name: the customers due in date field `fieldName`.
    void FieldNameClicked(const QString &fieldName);
    /// A row's link on today's count: the reminder message of field row `id`.
    void SendReminderClicked(qint64 id);

private:
    void ClearRows();
    /// Opens the reminder settings of row `row`, which shows them again when saved.
    void EditSettings(TFrmCustomPrompt *row);

    TDataModule1 &m_dm;
    TAutoRemindSender *m_sender;
    TDlgCustomPrompt *m_dlgCustomPrompt;
    std::unique_ptr<Ui::FrmPrompt> m_ui;
};
