/*
 * Drives a sheet combo box and a checkable column list from a workbook that is read on a TJob
 * worker. Open clears both widgets and runs TImportFiles::OpenBook and the labeller off the
 * user-interface thread. On completion it keeps the reader, fills the sheet box with its signals
 * blocked and lists the first sheet's columns. Picking another sheet calls SheetChosen, which
 * selects that sheet on the same shared reader in a new job and lists it again. ListColumns stores
 * each column index under Qt::UserRole, and CheckedColumns and Check read that role back.
 */
#include "gui/widgets/SheetColumnsPicker.h"

#include "gui/widgets/Job.h"

#include "gui/widgets/MessageService.h"
#include "core/office/WorkbookReader.h"
#include "core/util/Texts.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

namespace {

const QString kOpenFailed = S(CommonTexts::OpenFileFailed);
const QString kNoData = S(CommonTexts::FileHasNoData);
const QString kReading = QStringLiteral("正在读取文件...");

// Joins the fixed failure text and the reader's reason with a newline; an empty reason gives the
// fixed text alone.
QString OpenFailedText(const QString &reason)
{
    return reason.isEmpty() ? kOpenFailed : kOpenFailed + u'\n' + reason;
}

} // namespace

TSheetColumnsPicker::TSheetColumnsPicker(QWidget *dialog, QComboBox *sheets, QListWidget *columns, TJob &job,
                                         Labeller labeller)
    : QObject(dialog), m_dialog(dialog), m_sheets(sheets), m_columns(columns), m_job(job),
      m_labeller(std::move(labeller))
{
    // Each choice the user makes in the sheet box starts a new read; Clear and Open block this
    // signal while they fill the box themselves.
    connect(m_sheets, &QComboBox::currentIndexChanged, this, &TSheetColumnsPicker::SheetChosen);
    // Many columns (up to 16,384) in one list: items of one height lay out without measuring.
    m_columns->setUniformItemSizes(true);
}

TSheetColumnsPicker::~TSheetColumnsPicker() = default;

void TSheetColumnsPicker::Clear()
{
    // Dropping the reader first makes Reader() return null and SheetChosen return early until
    // another workbook is open.
    m_reader.reset();
    // Without the blocker, emptying the box would emit currentIndexChanged with -1 and call
    // SheetChosen.
    const QSignalBlocker block(m_sheets);
    m_sheets->clear();
    m_columns->clear();
}

void TSheetColumnsPicker::Open(const QString &fileName, std::function<void(bool listed)> done)
{
    Clear();
    struct TResult
    {
        TImportFiles::TBook book;
        QList<TSheetColumn> columns;
    };
    // Shared so the worker lambda can write the book and columns and the finish lambda can read
    // them, whichever of them holds the last copy.
    auto result = std::make_shared<TResult>();
    // Copied so the worker lambda holds its own labeller rather than reading the member through
    // this from another thread.
    const Labeller labeller = m_labeller;
    const bool started = m_job.Start(
        kReading,
        [result, fileName, labeller](const TImportProgress &progress) {
            result->book = TImportFiles::OpenBook(fileName, progress);
            // Columns are labelled only for a reader with at least one sheet; otherwise the finish
            // step reports the error or the empty file.
            if (result->book.reader && !result->book.sheetNames.isEmpty())
                result->columns = labeller(*result->book.reader);
        },
        [this, result, done = std::move(done)](bool cancelled) {
            const TImportFiles::TBook &book = result->book;
            // Cancelling wins over any result: a book opened before the user cancelled is dropped,
            // and m_reader stays empty from Clear.
            if (cancelled) {
                done(false);
            } else if (!book.reader) {
                MsgErr(OpenFailedText(book.error));
                done(false);
            } else if (book.sheetNames.isEmpty()) {
                MsgInfo(kNoData);
                done(false);
            } else {
                // Kept only here, in the finish step, so later SheetChosen calls and Reader() use
                // this reader.
                m_reader = book.reader;
                {
                    // Blocked so that filling the box and selecting index 0 do not start a second
                    // read of the sheet whose columns are already in result.
                    const QSignalBlocker block(m_sheets);
                    m_sheets->addItems(book.sheetNames);
                    m_sheets->setCurrentIndex(0);
                }
                ListColumns(result->columns);
                done(true);
            }
        });
    // A job that does not start still answers the caller, with done(false).
    if (!started)
        done(false);
}

void TSheetColumnsPicker::SheetChosen(int index)
{
    // The old sheet's columns go at once, so CheckedColumns gives nothing while the new sheet is
    // being read.
    m_columns->clear();
    // Index -1 comes when the box is emptied; without a reader there is nothing to select.
    if (!m_reader || index < 0)
        return;
    struct TResult
    {
        bool ok = false;
        QString error;
        QList<TSheetColumn> columns;
    };
    auto result = std::make_shared<TResult>();
    // This copy of the pointer keeps the reader alive in the worker even if Clear resets m_reader
    // in the meantime.
    std::shared_ptr<TWorkbookReader> reader = m_reader;
    const Labeller labeller = m_labeller;
    m_job.Start(
        kReading,
        [result, reader, index, labeller](const TImportProgress &progress) {
            result->ok = reader->SelectSheet(index, progress);
            if (result->ok)
                result->columns = labeller(*reader);
            else
                result->error = reader->LastError();
        },
        [this, result](bool cancelled) {
            // On cancel nothing is shown and the list stays empty; otherwise a failed selection
            // shows the reader's last error.
            if (result->ok && !cancelled) {
                ListColumns(result->columns);
            } else if (!cancelled) {
                MsgErr(OpenFailedText(result->error));
            }
        });
}

void TSheetColumnsPicker::ListColumns(const QList<TSheetColumn> &columns)
{
    m_columns->clear();
    for (const TSheetColumn &column : columns) {
        auto *item = new QListWidgetItem(column.label, m_columns);
        // The 0-based column index, which CheckedColumns and Check read back.
        item->setData(Qt::UserRole, column.col);
        // Items are checkable and selectable but not editable, and they start unticked; the dialog
        // applies its choice after ColumnsListed.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }
    emit ColumnsListed();
}

std::shared_ptr<const TWorkbookReader> TSheetColumnsPicker::Reader() const
{
    // A reader that reports a negative selected sheet gives null, so callers get nothing until a
    // sheet is selected.
    if (!m_reader || m_reader->SelectedSheet() < 0)
        return {};
    return m_reader;
}

QList<int> TSheetColumnsPicker::CheckedColumns() const
{
    QList<int> cols;
    // Walks in list order, so the indexes come out in the order the columns were listed.
    for (int i = 0; i < m_columns->count(); ++i) {
        const QListWidgetItem *item = m_columns->item(i);
        if (item->checkState() == Qt::Checked)
            cols.append(item->data(Qt::UserRole).toInt());
    }
    return cols;
}

void TSheetColumnsPicker::CheckAll(bool checked)
{
    for (int i = 0; i < m_columns->count(); ++i)
        m_columns->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// A linear search by the stored column index: the first match is ticked, and a column that is not
// listed changes nothing.
void TSheetColumnsPicker::Check(int col)
{
    for (int i = 0; i < m_columns->count(); ++i) {
        if (m_columns->item(i)->data(Qt::UserRole).toInt() == col) {
            m_columns->item(i)->setCheckState(Qt::Checked);
            return;
        }
    }
}
