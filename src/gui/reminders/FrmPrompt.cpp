#include "gui/reminders/FrmPrompt.h"

#include "gui/reminders/FrmCustomPrompt.h"
#include "gui/reminders/PromptLink.h"
#include "gui/widgets/ClickLabel.h"

#include "core/db/DataModule.h"
#include "core/reminders/AutoRemindSender.h"
#include "core/reminders/PromptStore.h"
#include "core/sending/SendRecordStore.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace Text {
constexpr auto Birthday = u"生日祝福";
constexpr auto SmsState = u"短信状况";
constexpr auto TodaySms = u"今日已发短信[%1]条，点击查看";
constexpr auto CustomPrompts = u"自定义提醒";
constexpr auto MoreFields = u"点击这里启用更多自定义字段";
constexpr auto Refresh = u"刷新";
} // namespace Text

QString S(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

TFrmPrompt::TFrmPrompt(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_sender(new TAutoRemindSender(dm, sms, this))
{
    setObjectName(QStringLiteral("FrmPrompt"));
    grpBirthday = new QGroupBox(S(Text::Birthday), this);
    grpBirthday->setObjectName(QStringLiteral("grpBirthday"));
    pnlBirthday = new QWidget(grpBirthday);
    pnlBirthday->setObjectName(QStringLiteral("pnlBirthday"));
    auto *birthdayRows = new QVBoxLayout(pnlBirthday);
    birthdayRows->setContentsMargins(0, 0, 0, 0);
    (new QVBoxLayout(grpBirthday))->addWidget(pnlBirthday);

    auto *grpSms = new QGroupBox(S(Text::SmsState), this);
    grpSms->setObjectName(QStringLiteral("grpSmsState"));
    lblTodaySms = MakePromptLink(QStringLiteral("lblTodaySms"), S(Text::TodaySms).arg(0), grpSms);
    (new QVBoxLayout(grpSms))->addWidget(lblTodaySms);

    grpCustomPrompts = new QGroupBox(S(Text::CustomPrompts), this);
    grpCustomPrompts->setObjectName(QStringLiteral("grpCustomPrompts"));
    lblMoreFields = MakePromptLink(QStringLiteral("lblMoreFields"), S(Text::MoreFields), grpCustomPrompts);
    pnlCustomPrompts = new QWidget(grpCustomPrompts);
    pnlCustomPrompts->setObjectName(QStringLiteral("pnlCustomPrompts"));
    auto *customRows = new QVBoxLayout(pnlCustomPrompts);
    customRows->setContentsMargins(0, 0, 0, 0);
    auto *customLayout = new QVBoxLayout(grpCustomPrompts);
    customLayout->addWidget(lblMoreFields);
    customLayout->addWidget(pnlCustomPrompts);

    // The reload button stays hidden; the window reloads the page itself.
    auto *pnlRefresh = new QWidget(this);
    btnRefresh = new QPushButton(S(Text::Refresh), pnlRefresh);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    pnlRefresh->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grpBirthday);
    layout->addWidget(grpSms);
    layout->addWidget(grpCustomPrompts);
    layout->addWidget(pnlRefresh);
    layout->addStretch(1);

    connect(btnRefresh, &QPushButton::clicked, this, &TFrmPrompt::InitDatas);
    connect(lblTodaySms, &TClickLabel::clicked, this, [this] {
        if (OnTodaySmsClick)
            OnTodaySmsClick();
    });
    connect(lblMoreFields, &TClickLabel::clicked, this, [this] {
        if (OnEnableMoreFields)
            OnEnableMoreFields();
    });
}

TFrmPrompt::~TFrmPrompt() = default;

void TFrmPrompt::InitDatas()
{
    lblTodaySms->setText(S(Text::TodaySms).arg(TSendRecordStore(m_dm).GetTodaySendSmsCount()));
    CreateCustomPrompts();
}

QList<TFrmCustomPrompt *> TFrmPrompt::Prompts() const
{
    QList<TFrmCustomPrompt *> rows = pnlBirthday->findChildren<TFrmCustomPrompt *>(Qt::FindDirectChildrenOnly);
    rows += pnlCustomPrompts->findChildren<TFrmCustomPrompt *>(Qt::FindDirectChildrenOnly);
    return rows;
}

void TFrmPrompt::ClearRows()
{
    for (TFrmCustomPrompt *row : Prompts())
        delete row;
}

void TFrmPrompt::CreateCustomPrompts()
{
    ClearRows();
    for (qint64 id : TPromptStore(m_dm).PromptFieldIds()) {
        auto *row = new TFrmCustomPrompt(m_dm, m_sender);
        row->OnClickFieldName = OnClickFieldName;
        row->OnSendAutoRemindSms = OnSendAutoRemindSms;
        row->OnEditSettings = OnEditSettings;
        row->SetID(id);
        const bool birthday = row->FieldName().compare(QLatin1String("Birthday"), Qt::CaseInsensitive) == 0;
        QWidget *panel = birthday ? pnlBirthday : pnlCustomPrompts;
        row->setParent(panel);
        row->setObjectName(QStringLiteral("FrmCustomPrompt") + row->FieldName());
        panel->layout()->addWidget(row);
        row->show();
    }
}
