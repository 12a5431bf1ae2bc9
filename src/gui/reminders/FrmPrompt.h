#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class TAutoRemindSender;
class TDataModule1;
class TFrmCustomPrompt;
class TSmsInterface;
namespace Ui {
class FrmPrompt;
}

/// The reminder page "本月提醒": today's sent count, the birthday row and one row per custom
/// date field in use, each with this month's and today's customers. Rows whose automatic
/// message is due submit it through the page's automatic sender.
class TFrmPrompt final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmPrompt)

public:
    TFrmPrompt(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent = nullptr);
    ~TFrmPrompt() override;

    /// Today's sent count and all rows, read again.
    void InitDatas();
    /// Rebuilds the rows from the field definitions.
    void CreateCustomPrompts();

    QList<TFrmCustomPrompt *> Prompts() const;
    TAutoRemindSender &AutoSender() { return *m_sender; }

    // Passed on to every row.
    std::function<void(TFrmCustomPrompt *)> OnClickFieldName;
    std::function<void(TFrmCustomPrompt *)> OnSendAutoRemindSms;
    /// Opens the reminder settings of field row `id`; true when saved.
    std::function<bool(qint64 id)> OnEditSettings;
    /// The link on today's count.
    std::function<void()> OnTodaySmsClick;
    /// The link "点击这里启用更多自定义字段".
    std::function<void()> OnEnableMoreFields;

private:
    void ClearRows();

    TDataModule1 &m_dm;
    TAutoRemindSender *m_sender;
    std::unique_ptr<Ui::FrmPrompt> m_ui;
};
