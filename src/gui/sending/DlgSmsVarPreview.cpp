/*
 * Fills a three-column table with a preview of each recipient's message in a variable send. Each
 * showing resets the counters, closes the model and starts a single-shot timer. When the timer
 * fires, TVarRecipients::BuildPreview works from SmsNote, ListFields and TableName, the model
 * opens the preview table with fixed captions and widths, and the label shows the total units. The
 * first model reset that has rows fixes every row at the first row's height. done stops a pending
 * fill and closes the model.
 */
#include "gui/sending/DlgSmsVarPreview.h"

#include "ui_DlgSmsVarPreview.h"

#include "core/customers/CustomerTexts.h"
#include "core/sending/SendTexts.h"
#include "core/sending/VarRecipients.h"
#include "core/sending/VarRecipientsModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>

namespace {
// The label reads this text followed by the unit total, which is "0" until the fill ends.
const auto CostCount = u"共使用短信量：";

struct TColumn
{
    const char16_t *caption;
    int width;
};
// These are the captions and pixel widths of the preview's columns, in column order. The fill
// applies both by index.
constexpr TColumn kColumns[] = {{CustomerTexts::MobileField, 100}, {SendTexts::SmsText, 360}, {u"分段条数", 100}};
} // namespace

TDlgSmsVarPreview::TDlgSmsVarPreview(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_ui(std::make_unique<Ui::DlgSmsVarPreview>())
{
    m_ui->setupUi(this);
    m_model = new TVarRecipientsModel(dm, this);
    m_ui->DBGridEh1->setModel(m_model);
    m_ui->DBGridEh1->verticalHeader()->hide();
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(FillDelayMs);
    connect(m_timer1, &QTimer::timeout, this, &TDlgSmsVarPreview::Timer1Timer);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Every row takes the height of the first, once the table is shown.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The row height is set once per showing, and showEvent clears the flag again.
        if (m_rowHeightSet)
            return;
        ApplyRowHeight();
    });
}

TDlgSmsVarPreview::~TDlgSmsVarPreview() = default;

void TDlgSmsVarPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_filled = false;
    m_rowHeightSet = false;
    m_units = 0;
    // Closing the model empties the table, so rows from a previous showing never appear while the
    // new fill waits.
    m_model->Close();
    m_ui->lblCostCount->setText(QString::fromUtf16(CostCount) + QLatin1Char('0'));
    // The fill starts FillDelayMs (300 ms) after the dialog shows, so the window is already
    // painted when the wait cursor appears.
    m_timer1->start();
}

void TDlgSmsVarPreview::Timer1Timer()
{
    m_timer1->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TVarRecipients::TPreview preview = TVarRecipients::BuildPreview(m_dm, SmsNote, ListFields, TableName);
    QStringList captions;
    for (const TColumn &c : kColumns)
        captions.append(QString::fromUtf16(c.caption));
    // A failed fill shows what the table holds (nothing, after the roll-back).
    m_model->Open(TVarRecipients::PreviewTable(), captions);
    QHeaderView *header = m_ui->DBGridEh1->horizontalHeader();
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        header->resizeSection(i, kColumns[i].width);
    // The last column keeps its 100 px instead of stretching to the dialog's width.
    header->setStretchLastSection(false);
    m_units = preview.Units;
    // The label shows the units reported for the whole preview, for example "共使用短信量：12".
    m_ui->lblCostCount->setText(QString::fromUtf16(CostCount) + QString::number(m_units));
    QApplication::restoreOverrideCursor();
    m_filled = true;
}

void TDlgSmsVarPreview::ApplyRowHeight()
{
    QTableView *grid = m_ui->DBGridEh1;
    // An empty table has nothing to measure; the flag stays false, so a later reset that brings
    // rows tries again.
    if (m_model->rowCount() == 0)
        return;
    // One height for every row: the first row's wrapped text decides it. Measuring each row
    // would read every row of a long table.
    grid->resizeRowToContents(0);
    QHeaderView *rows = grid->verticalHeader();
    rows->setDefaultSectionSize(grid->rowHeight(0));
    rows->setSectionResizeMode(QHeaderView::Fixed);
    m_rowHeightSet = true;
}

void TDlgSmsVarPreview::done(int result)
{
    // Stopping the timer here means a dialog closed within the delay never builds its preview.
    m_timer1->stop();
    m_model->Close();
    QDialog::done(result);
}
