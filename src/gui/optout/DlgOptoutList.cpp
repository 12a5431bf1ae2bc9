/*
 * Implements the unsubscribe list dialog. Each action builds a short-lived TOptoutStore for the
 * signed-in account and reads or writes through it. Every write ends in Stored, which reports
 * either the count or the store's error and then reloads the grid. Load runs the list query again
 * with the search box text each time the dialog is shown and after each write, so the grid and the
 * count label follow the database. Removing a full selection and exporting both pass the search
 * text to the store, so they cover every number matching the search.
 */
#include "gui/optout/DlgOptoutList.h"

#include "ui_DlgOptoutList.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/FileDrop.h"
#include "gui/widgets/MessageService.h"
#include "gui/widgets/Pickers.h"
#include "gui/widgets/InputBox.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/db/DataModule.h"
#include "core/optout/OptoutStore.h"
#include "core/optout/OptoutTexts.h"
#include "core/records/SqlChunkModel.h"
#include "core/util/MobileNoFilter.h"
#include "core/util/Texts.h"
#include "gui/widgets/SelectedRows.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace {

const QString kTitle = S(OptoutTexts::OptoutList);
const QString kAddPrompt = QStringLiteral("手机号码（可输入多个，用逗号或空格分隔）：");
const QString kNoNumber = S(CommonTexts::NoNumbersFound);
const QString kNoSelection = QStringLiteral("请选择要移除的号码！");
const QString kConfirmRemove = QStringLiteral("确认要将选中的%1个号码移出退订名单吗？");
const QString kFailed = S(CommonTexts::DbError);
const QString kEmpty = S(CommonTexts::NothingToExport);

} // namespace

TDlgOptoutList::TDlgOptoutList(TDataModule1 &dm, INumberImporter *importer, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_importer(importer)
    , ui(std::make_unique<Ui::DlgOptoutList>())
{
    ui->setupUi(this);
    // The model reads the account's database; its query is only set by Load.
    m_model = new TSqlChunkModel(m_dm.Db(), this);
    ui->grdOptout->setModel(m_model);
    // Row height is the font height plus 8 pixels of padding.
    ui->grdOptout->verticalHeader()->setDefaultSectionSize(ui->grdOptout->fontMetrics().height() + 8);
    ui->grdOptout->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TDlgOptoutList::Load);
    connect(ui->edtSearch, &QLineEdit::returnPressed, this, &TDlgOptoutList::Load);
    connect(ui->btnAdd, &QPushButton::clicked, this, &TDlgOptoutList::btnAddClick);
    connect(ui->btnRemove, &QPushButton::clicked, this, &TDlgOptoutList::btnRemoveClick);
    connect(ui->btnImport, &QPushButton::clicked, this, &TDlgOptoutList::btnImportClick);
    // A list dropped on the dialog goes through the number import, opened with that file.
    AcceptFileDrops(this, kTextFileSuffixes + kWorkbookSuffixes, [this](const QString &file) { ImportNumbers(file); });
    connect(ui->btnExport, &QPushButton::clicked, this, &TDlgOptoutList::btnExportClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TDlgOptoutList::~TDlgOptoutList() = default;

void TDlgOptoutList::showEvent(QShowEvent *event)
{
    // Loading before the base event lets a dialog kept between showings show the current account
    // and search each time it opens.
    Load();
    QDialog::showEvent(event);
}

void TDlgOptoutList::Load()
{
    // The store takes UserId at each call, so a change of sign-in takes effect on the next Load.
    TOptoutStore store(m_dm.Db(), m_dm.UserId);
    const QList<TMyColumnInfo> columns = TOptoutStore::Columns();
    // On a failed query the error is shown, but the column widths and the count label are still
    // set.
    if (!m_model->SetQuery(store.ListQuery(ui->edtSearch->text()), columns))
        MsgErr(kFailed + m_model->LastError());
    for (int c = 0; c < columns.size(); ++c)
        ui->grdOptout->setColumnWidth(c, columns.at(c).Width);
    // Count is called without the search text, so the label shows the size of the whole list
    // rather than the matches. A negative count, as on failure, is shown as 0.
    ui->lblCount->setText(S(CommonTexts::NumberCount).arg(qMax<qint64>(0, store.Count())));
}

void TDlgOptoutList::Stored(const TOptoutStore &store, int count, const QString &done)
{
    // A negative count means the write failed. Zero or more is the number written, and `done` was
    // built from it. The grid is reloaded in both cases.
    if (count < 0)
        MsgErr(kFailed + store.LastError());
    else
        MsgInfo(done);
    Load();
}

void TDlgOptoutList::btnAddClick()
{
    QString text;
    // Cancelling the input box stores nothing.
    if (!TInputBox::Instance().GetText(this, kTitle, kAddPrompt, text))
        return;
    QStringList numbers;
    TMobileNoSet taken;
    TMobileNoFilter::Filter(text, numbers, taken);
    // When the text holds no usable number, a warning is shown and nothing is written.
    if (numbers.isEmpty()) {
        MsgWarn(kNoNumber);
        return;
    }
    TOptoutStore store(m_dm.Db(), m_dm.UserId);
    // Add returns the number stored, or a negative value on failure. That value goes to Stored.
    const int n = store.Add(numbers, OptoutSource::Manual(), TClock::Now());
    Stored(store, n, TOptoutStore::AddedText(n));
}

QStringList TDlgOptoutList::SelectedNumbers()
{
    const QList<TRowRange> rows = SelectedRowRanges(ui->grdOptout->selectionModel());
    QStringList numbers;
    // "Select all" means the whole list, read from the query rather than row by row.
    if (!rows.isEmpty() && RowsIn(rows) == m_model->rowCount()) {
        TOptoutStore(m_dm.Db(), m_dm.UserId).Numbers(numbers, ui->edtSearch->text());
        return numbers;
    }
    for (const TRowRange &range : rows) {
        for (int row = range.first; row <= range.last; ++row)
            numbers << m_model->Value(row, QStringLiteral("MobileNumber")).toString();
    }
    return numbers;
}

void TDlgOptoutList::btnRemoveClick()
{
    const QStringList numbers = SelectedNumbers();
    if (numbers.isEmpty()) {
        MsgInfo(kNoSelection);
        return;
    }
    // The count in the question is the list's size, which for a full selection is the number of
    // matches the store returned.
    if (!MsgConf(kConfirmRemove.arg(numbers.size())))
        return;
    TOptoutStore store(m_dm.Db(), m_dm.UserId);
    const int n = store.Remove(numbers);
    Stored(store, n, TOptoutStore::RemovedText(n));
}

void TDlgOptoutList::btnImportClick()
{
    // An empty file name leaves it to the importer to ask for a file.
    ImportNumbers(QString());
}

void TDlgOptoutList::ImportNumbers(const QString &file)
{
    QStringList numbers;
    // With no importer, a cancelled import or no numbers read, nothing is reported and the grid is
    // not reloaded.
    if (!m_importer || !m_importer->ImportNumbers(numbers, file) || numbers.isEmpty())
        return;
    TOptoutStore store(m_dm.Db(), m_dm.UserId);
    const int n = store.Add(numbers, OptoutSource::Import(), TClock::Now());
    // ImportedText gets both the number of numbers read and the number added.
    Stored(store, n, TOptoutStore::ImportedText(int(numbers.size()), n));
}

void TDlgOptoutList::btnExportClick()
{
    TOptoutStore store(m_dm.Db(), m_dm.UserId);
    // A count of zero or less, including a negative count from a failed query, stops the export
    // before any file is asked for.
    if (store.Count() <= 0) {
        MsgWarn(kEmpty);
        return;
    }
    TFileChooser::Request request;
    request.caption = QStringLiteral("导出退订名单...");
    // The suggested name is today's date text followed by the list's name, as an .xlsx file.
    request.fileName = DateToText(TClock::Today()) + QStringLiteral("退订名单.xlsx");
    request.filter = QStringLiteral("Excel文件(*.xlsx);;文本文件(*.txt)");
    request.defaultSuffix = QStringLiteral("xlsx");
    const QString file = TFileChooser::Instance().SaveFileName(this, request);
    if (file.isEmpty())
        return;
    // The wait cursor is restored before any message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const qint64 n = store.ExportFile(file, ui->edtSearch->text());
    QApplication::restoreOverrideCursor();
    // A negative result is a failure. Otherwise it is the number of numbers written to the file.
    if (n < 0)
        MsgErr(S(CommonTexts::ExportFailed) + store.LastError());
    else
        MsgInfo(TOptoutStore::ExportedText(n));
}
