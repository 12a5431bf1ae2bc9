/*
 * Shows one reminder row and makes it blink. SetID reads the row's prompt through TPromptStore and
 * fills the three link labels. When today's reminders are unread, it starts a 300 ms timer that
 * flips pnlToday between yellow and the parent's palette, and hands the prompt to the optional
 * automatic sender. Blinking stops when the row is loaded again, when MarkRead stores it as read,
 * or when the sender's Done signal reports success for this row's id. The three label clicks
 * become signals carrying the field name or the id, so the page decides what each one opens.
 */
#include "gui/reminders/FrmCustomPrompt.h"

#include "ui_FrmCustomPrompt.h"

#include "core/reminders/AutoRemindSender.h"
#include "gui/reminders/PromptLink.h"
#include "core/reminders/PromptStore.h"
#include "gui/widgets/ClickLabel.h"

#include "core/app/Clock.h"
#include "core/util/Texts.h"

#include <QPalette>
#include <QTimer>

namespace {

namespace Text {
constexpr auto SettingOn = u"已启用自动提醒，点击设置";
constexpr auto SettingOff = u"尚未启用自动提醒，点击启动";
// %1 takes the prompt's title and %2 this month's count. The bracket opened here is closed by
// BirthdayTail or DueTail.
constexpr auto MonthCount = u"%1：本月共有[%2";
constexpr auto TodayCount = u"今天有[%1";
constexpr auto BirthdayTail = u"]位客户生日";
constexpr auto DueTail = u"]个到期";
constexpr auto ClickToSend = u"，点击发送短信";
} // namespace Text


// This is half a blink period: each timeout flips the colour once, so one yellow-then-normal cycle
// takes 600 ms.
constexpr int kBlinkMs = 300;

} // namespace

TFrmCustomPrompt::TFrmCustomPrompt(TDataModule1 &dm, TAutoRemindSender *sender, QWidget *parent)
    : QFrame(parent), m_dm(dm), m_sender(sender), m_ui(std::make_unique<Ui::FrmCustomPrompt>())
{
    m_ui->setupUi(this);
    // The three clickable labels share the page's link look.
    for (TClickLabel *link : {m_ui->lblFieldName, m_ui->lblFieldSetting, m_ui->lblToday})
        StylePromptLink(link);

    TimerAutoRemind = new QTimer(this);
    TimerAutoRemind->setObjectName(QStringLiteral("TimerAutoRemind"));
    TimerAutoRemind->setInterval(kBlinkMs);
    connect(TimerAutoRemind, &QTimer::timeout, this, &TFrmCustomPrompt::TimerAutoRemindTimer);
    connect(m_ui->lblFieldName, &TClickLabel::clicked, this, &TFrmCustomPrompt::lblFieldNameClick);
    connect(m_ui->lblFieldSetting, &TClickLabel::clicked, this, &TFrmCustomPrompt::lblFieldSettingClick);
    connect(m_ui->lblToday, &TClickLabel::clicked, this, &TFrmCustomPrompt::lblTodayClick);
    // Without a sender there are no automatic submissions and no Done results, so only MarkRead or
    // a reload stops the blinking.
    if (m_sender)
        connect(m_sender, &TAutoRemindSender::Done, this, &TFrmCustomPrompt::AutoSendDone);
}

TFrmCustomPrompt::~TFrmCustomPrompt() = default;

bool TFrmCustomPrompt::IsBlinking() const
{
    return TimerAutoRemind->isActive();
}

void TFrmCustomPrompt::SetID(qint64 id)
{
    // Blinking stops first, so every load starts from the normal palette. If the prompt can't be
    // loaded, the old texts stay, but m_id already holds the new id.
    StopBlinking();
    m_id = id;
    TCustomPrompt prompt;
    if (!TPromptStore(m_dm).LoadPrompt(id, prompt))
        return;
    m_fieldName = prompt.FieldName;
    m_ui->lblFieldSetting->setText(S(prompt.IsAutoRemind ? Text::SettingOn : Text::SettingOff));
    // One tail serves both labels. Birthday fields count customers; every other field counts items
    // that fall due.
    const QString tail = S(prompt.IsBirthday() ? Text::BirthdayTail : Text::DueTail);
    // For example, a title of "生日" with a MonthCount of 5 gives "生日：本月共有[5" followed by the
    // birthday tail.
    m_ui->lblFieldName->setText(S(Text::MonthCount).arg(prompt.Title).arg(prompt.MonthCount) + tail);
    m_count = prompt.TodayCount;
    QString today = S(Text::TodayCount).arg(m_count) + tail;
    // Today's panel and link appear only while automatic reminders are on.
    m_ui->pnlToday->setVisible(prompt.IsAutoRemind);
    m_ui->lblToday->setVisible(prompt.IsAutoRemind);
    // The hint to click and send is added only when reminders are on and at least one customer
    // falls due today.
    if (prompt.IsAutoRemind && m_count > 0)
        today += S(Text::ClickToSend);
    m_ui->lblToday->setText(today);
    // The sender's Done signal for this id, with success, is what ends this blinking without a
    // click.
    if (prompt.IsUnread(TClock::Today())) {
        TimerAutoRemind->start();
        if (m_sender)
            m_sender->Check(prompt);
    }
}

void TFrmCustomPrompt::lblFieldNameClick()
{
    emit FieldNameClicked(m_fieldName);
}

void TFrmCustomPrompt::lblFieldSettingClick()
{
    emit SettingsClicked(m_id);
}

void TFrmCustomPrompt::lblTodayClick()
{
    emit SendReminderClicked(m_id);
    // The signal is emitted first, so its handler runs before the row is stored as read and stops
    // blinking.
    MarkRead();
}

void TFrmCustomPrompt::MarkRead()
{
    TPromptStore(m_dm).MarkRead(m_id);
    StopBlinking();
}

void TFrmCustomPrompt::TimerAutoRemindTimer()
{
    m_yellow = !m_yellow;
    // The non-yellow phase copies the parent's palette, so the panel matches its surroundings. A
    // row without a parent falls back to a default palette.
    QPalette palette = parentWidget() ? parentWidget()->palette() : QPalette();
    if (m_yellow)
        palette.setColor(QPalette::Window, Qt::yellow);
    m_ui->pnlToday->setPalette(palette);
}

void TFrmCustomPrompt::StopBlinking()
{
    TimerAutoRemind->stop();
    m_yellow = false;
    // The panel is reset to the parent's palette, or to the row's own palette when there is no
    // parent.
    m_ui->pnlToday->setPalette(parentWidget() ? parentWidget()->palette() : palette());
}

void TFrmCustomPrompt::AutoSendDone(qint64 id, bool ok)
{
    // Results for other ids are ignored, as are failures, which leave this row blinking.
    if (ok && id == m_id)
        StopBlinking();
}
