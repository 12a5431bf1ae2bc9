#include "gui/reminders/FrmCustomPrompt.h"

#include "core/reminders/AutoRemindSender.h"
#include "gui/reminders/PromptLink.h"
#include "core/reminders/PromptStore.h"
#include "gui/widgets/ClickLabel.h"

#include "core/app/Clock.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QTimer>

namespace {

namespace Text {
constexpr auto FieldName = u"字段名称：本月共用[0]个到期";
constexpr auto Setting = u"尚未启用自动提醒";
constexpr auto Today = u"今天共有[0]个到期";
constexpr auto SettingOn = u"已启用自动提醒，点击设置";
constexpr auto SettingOff = u"尚未启用自动提醒，点击启动";
constexpr auto MonthCount = u"%1：本月共有[%2";
constexpr auto TodayCount = u"今天有[%1";
constexpr auto BirthdayTail = u"]位客户生日";
constexpr auto DueTail = u"]个到期";
constexpr auto ClickToSend = u"，点击发送短信";
} // namespace Text

QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

constexpr int kBlinkMs = 300;

} // namespace

TFrmCustomPrompt::TFrmCustomPrompt(TDataModule1 &dm, TAutoRemindSender *sender, QWidget *parent)
    : QFrame(parent), m_dm(dm), m_sender(sender)
{
    lblFieldName = MakePromptLink(QStringLiteral("lblFieldName"), S(Text::FieldName), this);
    lblFieldSetting = MakePromptLink(QStringLiteral("lblFieldSetting"), S(Text::Setting), this);
    pnlToday = new QFrame(this);
    pnlToday->setObjectName(QStringLiteral("pnlToday"));
    pnlToday->setAutoFillBackground(true);
    lblToday = MakePromptLink(QStringLiteral("lblToday"), S(Text::Today), pnlToday);
    auto *todayLayout = new QHBoxLayout(pnlToday);
    todayLayout->setContentsMargins(4, 2, 4, 2);
    todayLayout->addWidget(lblToday);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(lblFieldName);
    layout->addSpacing(24);
    layout->addWidget(lblFieldSetting);
    layout->addSpacing(24);
    layout->addWidget(pnlToday);
    layout->addStretch(1);

    TimerAutoRemind = new QTimer(this);
    TimerAutoRemind->setObjectName(QStringLiteral("TimerAutoRemind"));
    TimerAutoRemind->setInterval(kBlinkMs);
    connect(TimerAutoRemind, &QTimer::timeout, this, &TFrmCustomPrompt::TimerAutoRemindTimer);
    connect(lblFieldName, &TClickLabel::clicked, this, &TFrmCustomPrompt::lblFieldNameClick);
    connect(lblFieldSetting, &TClickLabel::clicked, this, &TFrmCustomPrompt::lblFieldSettingClick);
    connect(lblToday, &TClickLabel::clicked, this, &TFrmCustomPrompt::lblTodayClick);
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
    StopBlinking();
    m_id = id;
    TCustomPrompt prompt;
    if (!TPromptStore(m_dm).LoadPrompt(id, prompt))
        return;
    m_fieldName = prompt.FieldName;
    lblFieldSetting->setText(S(prompt.IsAutoRemind ? Text::SettingOn : Text::SettingOff));
    const QString tail = S(prompt.IsBirthday() ? Text::BirthdayTail : Text::DueTail);
    lblFieldName->setText(S(Text::MonthCount).arg(prompt.Title).arg(prompt.MonthCount) + tail);
    m_count = prompt.TodayCount;
    QString today = S(Text::TodayCount).arg(m_count) + tail;
    pnlToday->setVisible(prompt.IsAutoRemind);
    lblToday->setVisible(prompt.IsAutoRemind);
    if (prompt.IsAutoRemind && m_count > 0)
        today += S(Text::ClickToSend);
    lblToday->setText(today);
    if (prompt.IsUnread(TClock::Today())) {
        TimerAutoRemind->start();
        if (m_sender)
            m_sender->Check(prompt);
    }
}

void TFrmCustomPrompt::lblFieldNameClick()
{
    if (OnClickFieldName)
        OnClickFieldName(this);
}

void TFrmCustomPrompt::lblFieldSettingClick()
{
    if (OnEditSettings && OnEditSettings(m_id))
        SetID(m_id);
}

void TFrmCustomPrompt::lblTodayClick()
{
    if (!OnSendAutoRemindSms)
        return;
    OnSendAutoRemindSms(this);
    TPromptStore(m_dm).MarkRead(m_id);
    StopBlinking();
}

void TFrmCustomPrompt::TimerAutoRemindTimer()
{
    m_yellow = !m_yellow;
    QPalette palette = parentWidget() ? parentWidget()->palette() : QPalette();
    if (m_yellow)
        palette.setColor(QPalette::Window, Qt::yellow);
    pnlToday->setPalette(palette);
}

void TFrmCustomPrompt::StopBlinking()
{
    TimerAutoRemind->stop();
    m_yellow = false;
    pnlToday->setPalette(parentWidget() ? parentWidget()->palette() : palette());
}

void TFrmCustomPrompt::AutoSendDone(qint64 id, bool ok)
{
    if (ok && id == m_id)
        StopBlinking();
}
