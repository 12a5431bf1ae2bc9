#pragma once

#include "core/util/ChunkedJob.h"
#include "core/util/DelimitedTextReader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TDataModule1;
class TWorkbookReader;
class Statement;
class Transaction;

/// Where customers are imported from.
enum class TCustomerImportSource
{
    StdExcel,    ///< a workbook in the standard layout (StdExcelColumn)
    StdText,     ///< a tab- or comma-separated text file in the standard layout (StdTextColumn)
    CustomExcel, ///< any workbook, columns assigned by the user
};

/// One customer column to fill and the file column it is read from (0 = "A").
struct TImportField
{
    QString FieldName;
    int Column = 0;
    bool IsDate = false;
};

/// Progress of a long step: done out of total. Return false to cancel.
using TCustomerImportProgress = std::function<bool(qint64 done, qint64 total)>;

/// A field the user can map in a custom import (switched on and shown), in id order.
struct TImportFieldDef
{
    QString FieldName;
    QString Title;
    bool IsDate = false;
};
/// The user's fields switched on and shown, in id order; false with `error` on a database error.
bool LoadImportFieldDefs(TDataModule1 &dm, QList<TImportFieldDef> &defs, QString &error);

/// The letter of column `index`: "A".."Z", then the following characters of the code table.
QString ImportColumnLetter(int index);
/// The column index of a letter written by ImportColumnLetter; -1 for an empty text.
int ImportColumnIndex(const QString &letter);
/// `text` without leading and trailing characters whose code is 32 or less.
QString TrimBlanks(const QString &text);

/// The fields of the standard layout of `source` (StdExcel or StdText) with their columns, in
/// column order; false with `error` on a database error.
bool LoadStdImportFields(TDataModule1 &dm, TCustomerImportSource source, QList<TImportField> &fields, QString &error);

/// How a text file is read: its encoding and separator, each found in the file unless chosen.
struct TTextImportOptions
{
    TTextEncoding Encoding = TTextEncoding::Auto;
    TTextDelimiter Delimiter = TTextDelimiter::Auto;
};

struct TTextRowCursor;

/// The customer values of the rows to import, ready to store (Sex "男"/"女" become "1"/"2",
/// else empty; date fields are "yyyy-MM-dd" or empty), in one of three forms:
/// - rows given by the caller, kept compactly: the characters of every value in one buffer and
///   where each value ends;
/// - rows of a text file: only their count is kept, and Read() reads the file again, record by
///   record, as the rows are stored, so an import of any size holds one block of the file;
/// - rows of a workbook's sheet, which is in memory already: only the numbers of the rows to
///   import are kept, and Read() reads the cells when the row is stored, so an import never
///   holds the sheet twice.
class TImportRowStore final
{
public:
    TImportRowStore();
    TImportRowStore(std::initializer_list<QStringList> rows);
    ~TImportRowStore();
    TImportRowStore(TImportRowStore &&) noexcept;
    TImportRowStore &operator=(TImportRowStore &&) noexcept;
    Q_DISABLE_COPY(TImportRowStore)

    void append(const QStringList &values);
    TImportRowStore &operator<<(const QStringList &values)
    {
        append(values);
        return *this;
    }
    /// Makes this a store of sheet rows of `book`, read by `fields`; the store keeps `book`.
    void SetSheet(std::shared_ptr<const TWorkbookReader> book, const QList<TImportField> &fields);
    /// Adds sheet row `row` (a store made by SetSheet).
    void appendSheetRow(int row) { m_sheetRows.push_back(row); }
    /// Makes this a store of the `count` valid rows of the text file `path` from record
    /// `startRow` on, read by `fields` and `options` as ReadImportTextFile read them.
    void SetTextFile(const QString &path, int startRow, const QList<TImportField> &fields,
                     const TTextImportOptions &options, qsizetype count);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    /// The values of row `row`, in the order they were appended; false with `error` when a text
    /// file no longer reads as it did. Text rows are meant to be read in order: an earlier row
    /// reads the file again from its start.
    bool Read(qsizetype row, QStringList &values, QString &error) const;
    /// The same, without the error (an empty list then).
    QStringList at(qsizetype row) const;

private:
    std::shared_ptr<const TWorkbookReader> m_book;
    QList<TImportField> m_fields;
    std::vector<int> m_sheetRows;
    std::unique_ptr<TTextRowCursor> m_text;
    QString m_chars;
    QList<qint64> m_valueEnds; // end of each value in m_chars
    QList<qint64> m_rowStarts; // index in m_valueEnds of each row's first value
};

struct TImportedRows
{
    TImportRowStore Rows; ///< one per valid row, values in field order
    qint64 Total = 0;        ///< rows read (empty text lines are not rows)
    qint64 Invalid = 0;      ///< rows skipped for their mobile number
    bool Cancelled = false;
    QString Error; ///< the file could not be read, or a line of it ("第N行：…"); no rows then
};

/// Reads a tab-separated or CSV text file: the first `startRow` records are dropped whatever
/// they hold, blank lines are skipped, every field is trimmed of blanks and a missing field is
/// empty. The whole file is checked here; a file the reader refuses (a quote never closed, an
/// overlong or unreadable line) gives `Error` naming the line and no rows at all. The rows are
/// counted, not kept: they are read again as they are stored. Touches no database, so it may
/// run on a worker thread.
TImportedRows ReadImportTextFile(const QString &path, int startRow, const QList<TImportField> &fields,
                                 const TCustomerImportProgress &progress = {}, const TTextImportOptions &options = {});

/// The first non-blank records of a text file, as the import would split them.
struct TTextPreview
{
    bool Opened = false;
    QList<QStringList> Records;
    QString Error; ///< the reader stopped within these records: "第N行：…"
    TTextEncoding Encoding = TTextEncoding::Gbk;  ///< in use after these records
    TTextDelimiter Delimiter = TTextDelimiter::Tab; ///< in use (Tab when no line settled it)
};
/// Reads up to `count` non-blank records of `path`.
TTextPreview ReadImportTextPreview(const QString &path, int count, const TTextImportOptions &options = {});
/// Reads rows `startRow`..LastRow() of the workbook's selected sheet. Date cells give their
/// date; a text cell in a date column is read as a date text. Uses only `book`, so it may run
/// on a worker thread while nothing else touches the workbook. The rows are read from `book`
/// again when they are stored (see TImportRowStore): it must stay alive and on this sheet
/// until then (the overload below keeps it alive).
TImportedRows ReadImportSheet(const TWorkbookReader &book, int startRow, const QList<TImportField> &fields,
                              const TCustomerImportProgress &progress = {});
/// The same; the rows keep `book` alive until they are stored, whoever else drops it.
TImportedRows ReadImportSheet(std::shared_ptr<const TWorkbookReader> book, int startRow,
                              const QList<TImportField> &fields, const TCustomerImportProgress &progress = {});
/// The value of a date field in a workbook cell: the cell's date as "yyyy-MM-dd", a date
/// written as text read like a text file's date, empty for an empty cell or one of another kind.
QString ImportSheetDate(const TWorkbookReader &book, int row, int column);
/// The value of a date field given as text: "yyyy-MM-dd" of what the date reader makes of it
/// ("1899-12-30" when it is no date), empty for an empty text.
QString ImportDateText(const QString &text);

/// Stores read rows into one group of the signed-in user, in one transaction: Begin, then Step
/// until it answers Done (each step writes at most `chunk` rows, so a window can stay alive
/// between steps), then Finish, which removes repeated numbers of the group (the oldest
/// customer of each number stays) and commits. Abort, a failure or destruction before Finish
/// rolls everything back. Field names are checked against the customer columns and every
/// value is bound.
class TCustomerImportWriter final : public TChunkedJob
{
public:
    TCustomerImportWriter(TDataModule1 &dm, qint64 typeId, QList<TImportField> fields, const TImportedRows &rows);
    ~TCustomerImportWriter() override;
    Q_DISABLE_COPY_MOVE(TCustomerImportWriter)

    bool Begin();
    /// Writes up to `chunk` rows.
    TStep Step(int chunk) override;
    bool Finish() override;
    void Abort() override;
    /// Begin, every Step and Finish in one call; `progress` may cancel (then false, no error).
    bool Run(const TCustomerImportProgress &progress = {});

    qint64 Done() const override { return m_next; }
    qint64 Total() const override { return m_rows.Rows.size(); }
    qint64 Imported() const { return m_imported; }
    qint64 Duplicates() const { return m_duplicates; }
    QString LastError() const override { return m_error; }

private:
    bool Fail(const QString &error);

    TDataModule1 &m_dm;
    qint64 m_typeId;
    QList<TImportField> m_fields;
    const TImportedRows &m_rows;
    std::unique_ptr<Transaction> m_transaction;
    std::unique_ptr<Statement> m_insert;
    qint64 m_next = 0;
    qint64 m_imported = 0;
    qint64 m_duplicates = 0;
    qint64 m_firstId = 0; ///< the id of the first row this import inserted
    QString m_error;
};

/// The fields of `defs` whose title is a header text of row 0 of the workbook's selected sheet,
/// each with that column (a title found in several columns takes the last of them): the
/// automatic match of a custom import.
QList<TImportField> MatchImportHeaders(const TWorkbookReader &book, const QList<TImportFieldDef> &defs);

/// The message of a finished import: "导入成功！" with the counts and the time taken.
QString ImportSucceededText(qint64 imported, qint64 ms, qint64 total, qint64 invalid, qint64 duplicates);

/// "导入成功！…" duration text of `ms` milliseconds: hours "小时", minutes "分", seconds "秒",
/// the milliseconds "毫秒" only when nothing else was written.
QString ImportDurationText(qint64 ms);
