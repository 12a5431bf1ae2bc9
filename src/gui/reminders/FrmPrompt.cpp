/*
 * Builds the reminder page. InitDatas refreshes today's sent count and rebuilds one
 * TFrmCustomPrompt for each field id from TPromptStore, and every row shares the page's single
 * automatic sender. Rows whose field is named Birthday go into pnlBirthday and all others into
 * pnlCustomPrompts. Row signals are forwarded as the page's own, except the settings link: it
 * opens the one settings dialog the page keeps, and the row is reloaded when that dialog is
 * accepted.
 */
#include "gui/reminders/FrmPrompt.h"

#include "ui_FrmPrompt.h"

#include "gui/reminders/DlgCustomPrompt.h"
#include "gui/reminders/FrmCustomPrompt.h"
#include "gui/reminders/PromptLink.h"
#include "gui/widgets/ClickLabel.h"

#include "core/db/DataModule.h"
#include "core/reminders/AutoRemindSender.h"
#include "core/reminders/PromptStore.h"
#include "core/sending/SendRecordStore.h"

#include <QPushButton>
#include <QLayout>

namespace {

// %1 receives the count of messages sent today. The constructor starts it at 0 until InitDatas
// reads the store.
const QString kTodaySms = QStringLiteral("今日已发短信[%1]条，点击查看");

} // namespace

TFrmPrompt::TFrmPrompt(TDataModule1 &dm, TSmsInterface &sms, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_sender(new TAutoRemindSender(dm, sms, this)),
      m_dlgCustomPrompt(new TDlgCustomPrompt(dm, sms, this)), m_ui(std::make_unique<Ui::FrmPrompt>())
{
    m_ui->setupUi(this);
    StylePromptLink(m_ui->lblTodaySms);
    StylePromptLink(m_ui->lblMoreFields);
    m_ui->lblTodaySms->setText(kTodaySms.arg(0));

    // The reload button stays hidden; the window reloads the page itself.
    connect(m_ui->btnRefresh, &QPushButton::clicked, this, &TFrmPrompt::InitDatas);
    connect(m_ui->lblTodaySms, &TClickLabel::clicked, this, &TFrmPrompt::TodaySmsClicked);
    connect(m_ui->lblMoreFields, &TClickLabel::clicked, this, &TFrmPrompt::EnableMoreFieldsClicked);
}

TFrmPrompt::~TFrmPrompt() = default;

void TFrmPrompt::InitDatas()
{
    m_ui->lblTodaySms->setText(kTodaySms.arg(TSendRecordStore(m_dm).GetTodaySendSmsCount()));
    CreateCustomPrompts();
}

QList<TFrmCustomPrompt *> TFrmPrompt::Prompts() const
{
    // Only direct children of the two panels are found, birthday rows first. This is the exact set
    // that ClearRows deletes.
    QList<TFrmCustomPrompt *> rows = m_ui->pnlBirthday->findChildren<TFrmCustomPrompt *>(Qt::FindDirectChildrenOnly);
    rows += m_ui->pnlCustomPrompts->findChildren<TFrmCustomPrompt *>(Qt::FindDirectChildrenOnly);
    return rows;
}

void TFrmPrompt::ClearRows()
{
    // Deleting a widget also takes it out of its panel's layout, so the panels are empty before
    // the rebuild.
    for (TFrmCustomPrompt *row : Prompts())
        delete row;
}

void TFrmPrompt::CreateCustomPrompts()
{
    ClearRows();
    for (qint64 id : TPromptStore(m_dm).PromptFieldIds()) {
        // The row is created without a parent. SetID runs before the row is placed, because the
        // loaded field name decides which panel receives it.
        auto *row = new TFrmCustomPrompt(m_dm, m_sender);
        connect(row, &TFrmCustomPrompt::FieldNameClicked, this, &TFrmPrompt::FieldNameClicked);
        connect(row, &TFrmCustomPrompt::SendReminderClicked, this, &TFrmPrompt::SendReminderClicked);
        connect(row, &TFrmCustomPrompt::SettingsClicked, this, [this, row] { EditSettings(row); });
        row->SetID(id);
        // The comparison ignores case, so "birthday" and "BIRTHDAY" also land in the birthday
        // panel.
        const bool birthday = row->FieldName().compare(QLatin1String("Birthday"), Qt::CaseInsensitive) == 0;
        QWidget *panel = birthday ? m_ui->pnlBirthday : m_ui->pnlCustomPrompts;
        row->setParent(panel);
        // Each row gets an object name made from its field name, for example
        // FrmCustomPromptBirthday.
        row->setObjectName(QStringLiteral("FrmCustomPrompt") + row->FieldName());
        panel->layout()->addWidget(row);
        row->show();
    }
}

void TFrmPrompt::EditSettings(TFrmCustomPrompt *row)
{
    // The dialog reads its settings again at every showing, so setting ID before exec is enough to
    // switch rows.
    m_dlgCustomPrompt->ID = row->ID();
    // Reloading the row redraws its texts from the saved settings and can start its blinking and
    // automatic sending again.
    if (m_dlgCustomPrompt->exec() == QDialog::Accepted)
        row->SetID(row->ID());
}
