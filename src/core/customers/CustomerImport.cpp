/*
 * Turns the rows of a delimited text file or a workbook sheet into customer values and stores them
 * in one group of the signed-in user. ReadImportTextFile and ReadImportSheet check each row's
 * mobile number and count the rows, but keep only what TImportRowStore needs to read a row again:
 * for text, the count of valid rows; for a sheet, the numbers of the valid rows. Rows given by the
 * caller are packed into one character buffer instead. TCustomerImportWriter then pulls each row
 * through TImportRowStore::Read, which converts it by the same ConvertRow rules, and inserts it
 * inside the transaction Begin opened. Finish deletes this import's rows whose number already
 * occurred earlier in the group, then commits; the remaining helpers load field mappings from
 * FieldDefines, match sheet headers to titles and build the closing message.
 */
#include "core/customers/CustomerImport.h"

#include "core/app/Common.h"
#include "core/app/DateText.h"
#include "core/customers/FieldDefines.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/office/WorkbookReader.h"
#include "core/util/MobileNoFilter.h"
#include "core/customers/CustomerTexts.h"
#include "core/util/Texts.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kMobileField = QStringLiteral("MobileNumber");
const QString kSexField = QStringLiteral("Sex");
// Progress is reported every this many rows: often enough for a bar, rarely enough to cost
// nothing.
constexpr qint64 kProgressEvery = 512;

/// Converts one row of raw field texts (by column) into stored values; false when the
/// mobile number is not valid. `dateAt(column)` gives the value of a date field and
/// `mobileAt(column)` the text of a mobile number.
template <typename TextAt, typename DateAt, typename MobileAt>
bool ConvertRow(const QList<TImportField> &fields, TextAt textAt, DateAt dateAt, MobileAt mobileAt,
                QStringList &values)
{
    // On a false return `values` holds only the fields before the mobile one, so callers must not
    // use it then.
    values.clear();
    values.reserve(fields.size());
    for (const TImportField &field : fields) {
        QString value;
        if (field.IsDate) {
            value = dateAt(field.Column);
        } else {
            const bool mobile = field.FieldName.compare(kMobileField, Qt::CaseInsensitive) == 0;
            // The mobile text goes through `mobileAt`: sheets pass the cell's plain text there,
            // text files pass the same text as every other field.
            value = TrimBlanks(mobile ? mobileAt(field.Column) : textAt(field.Column));
            if (field.FieldName.compare(kSexField, Qt::CaseInsensitive) == 0) {
                // Only the exact Male or Female text maps to "1" or "2"; any other text, an empty
                // one included, stores an empty Sex.
                value = value == CustomerTexts::Male ? QStringLiteral("1") : value == CustomerTexts::Female ? QStringLiteral("2") : QString();
            } else if (mobile && !TMobileNoFilter::IsMobileNo(value)) {
                return false;
            }
        }
        values << value;
    }
    return true;
}

// A missing callback never cancels; otherwise the callback's answer decides.
bool Report(const TCustomerImportProgress &progress, qint64 done, qint64 total)
{
    return !progress || progress(done, total);
}

} // namespace

// Where the rows of a text file are read again when they are stored.
struct TTextRowCursor
{
    QString Path;
    int StartRow = 0;
    QList<TImportField> Fields;
    TTextImportOptions Options;
    qsizetype Count = 0;
    std::unique_ptr<TDelimitedTextReader> Reader;
    // Only valid records advance Next, so a row index here means the same as an index into the
    // store, with blank and rejected records skipped as ReadImportTextFile skipped them.
    qsizetype Next = 0; // the valid row the reader stands before
};

namespace {

// Opens the text file of `text` and drops its first StartRow records.
bool RewindText(TTextRowCursor &text, QString &error)
{
    // Each rewind opens a fresh reader, so reading an earlier row restarts from the file's first
    // record.
    text.Reader = std::make_unique<TDelimitedTextReader>(text.Path, text.Options.Encoding, text.Options.Delimiter);
    text.Next = 0;
    if (!text.Reader->Open()) {
        error = S(CommonTexts::OpenFileFailed);
        return false;
    }
    QStringList parts;
    // Skipping stops early at the end of the file; the rewind still succeeds, and the next read
    // then finds no record.
    for (int i = 0; i < text.StartRow && text.Reader->ReadRecord(parts); ++i) {
    }
    return true;
}

// The fields of the next non-blank record into `parts`; false at the end or on an error.
bool NextTextRecord(TDelimitedTextReader &reader, QStringList &parts)
{
    while (reader.ReadRecord(parts)) {
        // An empty list is a blank line, which is not a row and is not counted by
        // ReadImportTextFile either.
        if (!parts.isEmpty())
            return true;
    }
    return false;
}

// Converts the fields of one text record, missing trailing fields empty.
bool ConvertTextRow(const QList<TImportField> &fields, const QStringList &parts, QStringList &values)
{
    const auto textAt = [&parts](int column) {
        // A record shorter than the mapping gives empty values for the columns past its end, and a
        // negative column also reads as empty.
        return column >= 0 && column < parts.size() ? parts.at(column) : QString();
    };
    const auto dateAt = [&textAt](int column) { return ImportDateText(textAt(column)); };
    return ConvertRow(fields, textAt, dateAt, textAt, values);
}

} // namespace

TImportRowStore::TImportRowStore() = default;
TImportRowStore::~TImportRowStore() = default;
TImportRowStore::TImportRowStore(TImportRowStore &&) noexcept = default;
TImportRowStore &TImportRowStore::operator=(TImportRowStore &&) noexcept = default;

TImportRowStore::TImportRowStore(std::initializer_list<QStringList> rows)
{
    for (const QStringList &values : rows)
        append(values);
}

void TImportRowStore::append(const QStringList &values)
{
    // For rows {"ab","c"} and {"d"} the store ends with m_chars "abcd", m_valueEnds [2,3,4] and
    // m_rowStarts [0,2]; an empty row adds a start equal to the next row's.
    m_rowStarts.append(m_valueEnds.size());
    for (const QString &value : values) {
        m_chars += value;
        m_valueEnds.append(m_chars.size());
    }
}

void TImportRowStore::SetSheet(std::shared_ptr<const TWorkbookReader> book, const QList<TImportField> &fields)
{
    m_book = std::move(book);
    m_fields = fields;
}

void TImportRowStore::SetTextFile(const QString &path, int startRow, const QList<TImportField> &fields,
                                  const TTextImportOptions &options, qsizetype count)
{
    m_text = std::make_unique<TTextRowCursor>();
    m_text->Path = path;
    m_text->StartRow = startRow;
    m_text->Fields = fields;
    m_text->Options = options;
    m_text->Count = count;
}

qsizetype TImportRowStore::size() const
{
    // A text store answers with its count even before the file is read again; a sheet store counts
    // the kept row numbers; otherwise the buffer's rows.
    if (m_text)
        return m_text->Count;
    return m_book ? qsizetype(m_sheetRows.size()) : m_rowStarts.size();
}

QStringList TImportRowStore::at(qsizetype row) const
{
    QStringList values;
    QString error;
    // The error text is dropped here, so a failed read and an empty row both give an empty list.
    if (!Read(row, values, error))
        values.clear();
    return values;
}

bool TImportRowStore::Read(qsizetype row, QStringList &values, QString &error) const
{
    values.clear();
    if (m_text) {
        TTextRowCursor &text = *m_text;
        // Reading rows 0, 1, 2 in order reads one more valid record per call; asking for row 0
        // after row 2 rewinds and reads from the start.
        if ((!text.Reader || row < text.Next) && !RewindText(text, error))
            return false;
        QStringList parts;
        while (text.Next <= row) {
            if (!NextTextRecord(*text.Reader, parts)) {
                // The file changed since it was checked.
                error = text.Reader->Error().isEmpty() ? S(CommonTexts::OpenFileFailed) : text.Reader->Error();
                return false;
            }
            // ConvertRow clears `values` first, so when the loop ends `values` holds the record
            // that became row `row`.
            if (ConvertTextRow(text.Fields, parts, values))
                ++text.Next;
        }
        return true;
    }
    if (m_book) {
        const int sheetRow = m_sheetRows.at(static_cast<std::size_t>(row));
        // These values are read from the cells only now; the sheet was checked for mobile numbers
        // only, when the store was filled.
        ConvertRow(
            m_fields, [this, sheetRow](int column) { return m_book->CellText(sheetRow, column); },
            [this, sheetRow](int column) { return ImportSheetDate(*m_book, sheetRow, column); },
            [this, sheetRow](int column) { return m_book->CellPlainText(sheetRow, column); }, values);
        return true;
    }
    const qint64 first = m_rowStarts.at(row);
    // The last row ends at the end of m_valueEnds. In the example above, row 1 has first 2 and end
    // 3, and from is m_valueEnds[1] = 3, giving "d".
    const qint64 end = row + 1 < m_rowStarts.size() ? m_rowStarts.at(row + 1) : m_valueEnds.size();
    values.reserve(end - first);
    qint64 from = first > 0 ? m_valueEnds.at(first - 1) : 0;
    for (qint64 i = first; i < end; ++i) {
        const qint64 to = m_valueEnds.at(i);
        values << m_chars.mid(from, to - from);
        from = to;
    }
    return true;
}

QString ImportColumnLetter(int index)
{
    // Index 0 gives "A" and 25 gives "Z"; larger indexes give the characters after "Z".
    return QString(QChar(char16_t(65 + index)));
}

int ImportColumnIndex(const QString &letter)
{
    // Only the first character counts, so "AB" reads as column 0.
    return letter.isEmpty() ? -1 : letter.at(0).unicode() - u'A';
}

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Codes 32 and below cover the space and every control character, tabs and line breaks
    // included.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    // When nothing was trimmed the text comes back as it was given.
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

bool LoadImportFieldDefs(TDataModule1 &dm, QList<TImportFieldDef> &defs, QString &error)
{
    defs.clear();
    Statement q(dm.Db(), QStringLiteral("select FieldName,Title,IsDate from FieldDefines where TableName='CustomerInfo'"
                                        " and IsUsed='1' and IsDisplay='1' and UserId=? order by ID"));
    q.bind(1, dm.UserId);
    while (q.step()) {
        // Rows whose name is not a customer column are dropped without an error, because the
        // writer puts these names into its insert statement.
        if (IsCustomerFieldName(q.columnText(0)))
            defs.append({q.columnText(0), q.columnText(1), q.columnText(2) == u"1"});
    }
    // The error text is copied whether or not the query succeeded; ok() alone decides the result.
    error = q.errorText();
    return q.ok();
}

bool LoadStdImportFields(TDataModule1 &dm, TCustomerImportSource source, QList<TImportField> &fields, QString &error)
{
    fields.clear();
    // The letter column comes from this fixed pair, never from outside.
    const QString column =
        source == TCustomerImportSource::StdText ? QStringLiteral("StdTextColumn") : QStringLiteral("StdExcelColumn");
    // Rows are ordered by the letter text, which is the column order for the single letters
    // ImportColumnIndex reads.
    Statement q(dm.Db(), QStringLiteral("select FieldName,%1,IsDate from FieldDefines where %1<>''"
                                        " and TableName='CustomerInfo' and UserId=? order by %1")
                             .arg(column));
    q.bind(1, dm.UserId);
    while (q.step()) {
        if (IsCustomerFieldName(q.columnText(0)))
            fields.append({q.columnText(0), ImportColumnIndex(q.columnText(1)), q.columnText(2) == u"1"});
    }
    error = q.errorText();
    return q.ok();
}

QString ImportDateText(const QString &text)
{
    const QString trimmed = TrimBlanks(text);
    // A blank-only text is treated as no date rather than handed to the date parser.
    return trimmed.isEmpty() ? QString() : DateToText(ParseDateTimeText(trimmed).date());
}

TImportedRows ReadImportTextFile(const QString &path, int startRow, const QList<TImportField> &fields,
                                 const TCustomerImportProgress &progress, const TTextImportOptions &options)
{
    TImportedRows result;
    TDelimitedTextReader reader(path, options.Encoding, options.Delimiter);
    if (!reader.Open()) {
        result.Error = S(CommonTexts::OpenFileFailed);
        return result;
    }
    // The size is in bytes and is the progress total; the reader's character count is capped at
    // it, so done never passes total.
    const qint64 size = QFileInfo(path).size();
    QStringList parts;
    // The first startRow records are dropped even when blank, unlike the records after them.
    for (int i = 0; i < startRow && reader.ReadRecord(parts); ++i) {
    }
    // Every record is checked and counted, none is kept: the store reads them again.
    qsizetype valid = 0;
    QStringList values;
    while (NextTextRecord(reader, parts)) {
        ++result.Total;
        if (ConvertTextRow(fields, parts, values))
            ++valid;
        else
            ++result.Invalid;
        // Cancelling returns at once with the counts so far and no rows set up for storing.
        if (result.Total % kProgressEvery == 0 && !Report(progress, qMin(reader.CharsRead(), size), size)) {
            result.Cancelled = true;
            return result;
        }
    }
    if (!reader.Error().isEmpty()) {
        // A file that does not read as it stands is refused whole: importing the rows before
        // the fault would store a part of it and call that a success.
        result.Error = reader.Error() + S(CommonTexts::NothingImported);
        result.Total = result.Invalid = 0;
        return result;
    }
    // This branch handles a read fault that left no error text of its own.
    if (reader.HasReadError()) {
        result.Error = S(CommonTexts::OpenFileFailed);
        return result;
    }
    // Only the count of valid rows is kept; each row is converted again from the file when it is
    // stored.
    result.Rows.SetTextFile(path, startRow, fields, options, valid);
    return result;
}

TTextPreview ReadImportTextPreview(const QString &path, int count, const TTextImportOptions &options)
{
    TTextPreview preview;
    TDelimitedTextReader reader(path, options.Encoding, options.Delimiter);
    preview.Opened = reader.Open();
    QStringList fields;
    while (preview.Records.size() < count && reader.ReadRecord(fields)) {
        if (!fields.isEmpty())
            preview.Records << fields;
    }
    preview.Error = reader.Error();
    preview.Encoding = reader.Encoding();
    // Auto stays when no record settled the separator, and Tab is then reported in its place.
    preview.Delimiter = reader.Delimiter() == TTextDelimiter::Auto ? TTextDelimiter::Tab : reader.Delimiter();
    return preview;
}

QString ImportSheetDate(const TWorkbookReader &book, int row, int column)
{
    const QString text = TrimBlanks(book.CellText(row, column));
    if (text.isEmpty())
        return {};
    double serial = 0;
    switch (book.CellDateSerial(row, column, serial)) {
    case TCellDateStatus::Ok:
        // The fraction is the time of day and is dropped: serial 2.75 gives ZeroDate plus two
        // days.
        return DateToText(ZeroDate().addDays(qint64(std::floor(serial))));
    case TCellDateStatus::TextNotNumber:
        // A date typed as text ("1990-05-01") is still a date to the user.
        return ImportDateText(text);
    case TCellDateStatus::Empty:
    case TCellDateStatus::WrongKind:
        break;
    }
    return {};
}

TImportedRows ReadImportSheet(const TWorkbookReader &book, int startRow, const QList<TImportField> &fields,
                              const TCustomerImportProgress &progress)
{
    // A pointer that owns nothing: the caller keeps the workbook.
    return ReadImportSheet(std::shared_ptr<const TWorkbookReader>(std::shared_ptr<void>(), &book), startRow, fields,
                           progress);
}

TImportedRows ReadImportSheet(std::shared_ptr<const TWorkbookReader> shared, int startRow,
                              const QList<TImportField> &fields, const TCustomerImportProgress &progress)
{
    TImportedRows result;
    const TWorkbookReader &book = *shared;
    // The store is set to sheet form before the loop, so appendSheetRow adds rows to a store that
    // already holds the book.
    result.Rows.SetSheet(std::move(shared), fields);
    // Only the mobile number decides whether a row is imported; the other values are read
    // when the row is stored.
    QList<int> mobileColumns;
    // A date field named MobileNumber is not checked as a number, and with no mobile field at all
    // every row counts as valid.
    for (const TImportField &field : fields) {
        if (!field.IsDate && field.FieldName.compare(kMobileField, Qt::CaseInsensitive) == 0)
            mobileColumns << field.Column;
    }
    const int last = book.LastRow();
    // When LastRow is below startRow, no row is read and every count stays zero.
    for (int row = startRow; row <= last; ++row) {
        ++result.Total;
        const bool valid = std::all_of(mobileColumns.cbegin(), mobileColumns.cend(), [&book, row](int column) {
            return TMobileNoFilter::IsMobileNo(TrimBlanks(book.CellPlainText(row, column)));
        });
        if (valid)
            result.Rows.appendSheetRow(row);
        else
            ++result.Invalid;
        // Sheet progress is counted in rows: row startRow + 511 reports 512 out of last - startRow
        // + 1.
        if (result.Total % kProgressEvery == 0 && !Report(progress, row - startRow + 1, last - startRow + 1)) {
            result.Cancelled = true;
            return result;
        }
    }
    return result;
}

TCustomerImportWriter::TCustomerImportWriter(TDataModule1 &dm, qint64 typeId, QList<TImportField> fields,
                                             const TImportedRows &rows)
    : m_dm(dm), m_typeId(typeId), m_fields(std::move(fields)), m_rows(rows)
{
}

TCustomerImportWriter::~TCustomerImportWriter()
{
    // Destroying a writer before Finish rolls back whatever its steps inserted.
    Abort();
}

bool TCustomerImportWriter::Fail(const QString &error)
{
    m_error = error;
    // Each failure rolls the transaction back, so no inserted row outlives an error.
    Abort();
    return false;
}

bool TCustomerImportWriter::Begin()
{
    m_error.clear();
    // Begin resets every counter, so a writer can run again after it finished or failed.
    m_next = m_imported = m_duplicates = m_firstId = 0;
    if (m_fields.isEmpty())
        return Fail(QStringLiteral("no field to import"));
    QString names;
    QString marks;
    for (const TImportField &field : std::as_const(m_fields)) {
        // Names are checked because they are put into the SQL text; only values are bound.
        if (!IsCustomerFieldName(field.FieldName))
            return Fail(QStringLiteral("unknown customer field: ") + field.FieldName);
        // For fields Name and MobileNumber this builds "insert into CustomerInfo
        // (UserId,TypeId,Name,MobileNumber) values(?,?,?,?)".
        names += u',' + field.FieldName;
        marks += QStringLiteral(",?");
    }
    m_transaction = std::make_unique<Transaction>(m_dm.Db());
    if (!m_transaction->active())
        return Fail(m_dm.Db().errorText());
    m_insert = std::make_unique<Statement>(m_dm.Db(), QStringLiteral("insert into CustomerInfo (UserId,TypeId") +
                                                          names + QStringLiteral(") values(?,?") + marks + u')');
    if (!m_insert->ok())
        return Fail(m_insert->errorText());
    return true;
}

TChunkedJob::TStep TCustomerImportWriter::Step(int chunk)
{
    // Without an insert statement (Begin not run, failed, or already finished) Step does nothing.
    if (!m_insert)
        return TStep::Failed;
    // With 10000 rows and chunk 4096, steps end at 4096, 8192 and 10000, and only the third
    // answers Done.
    const qint64 end = qMin<qint64>(m_rows.Rows.size(), m_next + chunk);
    for (; m_next < end; ++m_next) {
        QStringList values;
        QString error;
        if (!m_rows.Rows.Read(m_next, values, error)) {
            Fail(error);
            return TStep::Failed;
        }
        m_insert->bind(1, m_dm.UserId);
        m_insert->bind(2, m_typeId);
        // Values follow m_fields' order, as the store produced them, and take the places after
        // UserId and TypeId.
        for (int i = 0; i < values.size(); ++i)
            m_insert->bind(i + 3, values.at(i));
        if (!m_insert->exec()) {
            Fail(m_insert->errorText());
            return TStep::Failed;
        }
        // Only the first successful insert records its id, which bounds the duplicate search in
        // Finish.
        if (m_imported++ == 0)
            m_firstId = m_dm.Db().lastInsertRowId();
    }
    return m_next >= m_rows.Rows.size() ? TStep::Done : TStep::More;
}

bool TCustomerImportWriter::Finish()
{
    if (!m_transaction)
        return Fail(m_error.isEmpty() ? QStringLiteral("import not started") : m_error);
    m_insert.reset();
    // When nothing was inserted, m_firstId is still zero, so the delete is skipped to keep it from
    // reaching older customers.
    if (m_imported > 0) {
        // The oldest customer of each number in the group stays: one already there keeps its
        // data, and of repeated rows of the file the first wins. Only the rows of this import
        // are looked at (ids from its first row on), each by one look-up in the group's
        // number index, so a small import into a large group stays small; customers that were
        // in the group before are never removed by an import.
        Statement q(m_dm.Db(), QStringLiteral("delete from CustomerInfo where ID>=? and UserId=? and TypeId=? and "
                                              "exists (select 1 from CustomerInfo o where o.TypeId=? and "
                                              "o.UserId=? and o.MobileNumber is CustomerInfo.MobileNumber and "
                                              "o.ID<CustomerInfo.ID)"));
        q.bind(1, m_firstId);
        q.bind(2, m_dm.UserId);
        q.bind(3, m_typeId);
        q.bind(4, m_typeId);
        q.bind(5, m_dm.UserId);
        if (!q.exec())
            return Fail(q.errorText());
        // The rows deleted here are counted as duplicates: 100 inserted with 7 deleted gives
        // Imported 93 and Duplicates 7.
        m_duplicates = m_dm.Db().changes();
        m_imported -= m_duplicates;
    }
    if (!m_transaction->commit())
        return Fail(m_dm.Db().errorText());
    // Clearing the transaction after the commit keeps a later Abort or the destructor from rolling
    // back committed work.
    m_transaction.reset();
    return true;
}

void TCustomerImportWriter::Abort()
{
    m_insert.reset();
    if (m_transaction) {
        m_transaction->rollback();
        m_transaction.reset();
    }
}

bool TCustomerImportWriter::Run(const TCustomerImportProgress &progress)
{
    constexpr int kChunk = 4096;
    // Begin failing stops the run before any step; a cancelled run also returns false.
    return Begin() && RunChunkedJob(*this, kChunk, progress) == TChunkedEnd::Finished;
}

QString ImportDurationText(qint64 ms)
{
    QString text;
    // For 3723456 ms this writes 1 hour, 2 minutes and 3 seconds and drops the 456 ms.
    if (ms / 3600000 > 0)
        text += QString::number(ms / 3600000) + u"小时";
    ms %= 3600000;
    if (ms / 60000 > 0)
        text += QString::number(ms / 60000) + u"分";
    ms %= 60000;
    if (ms / 1000 > 0)
        text += QString::number(ms / 1000) + u"秒";
    ms %= 1000;
    // Milliseconds appear only when below one second, so 456 ms gives "456" with its unit and 0 ms
    // gives an empty text.
    if (ms > 0 && text.isEmpty())
        text += QString::number(ms) + u"毫秒";
    return text;
}

QList<TImportField> MatchImportHeaders(const TWorkbookReader &book, const QList<TImportFieldDef> &defs)
{
    QList<TImportField> fields;
    // A negative FirstCol is an empty sheet, for which no field matches.
    if (book.FirstCol() < 0)
        return fields;
    for (const TImportFieldDef &def : defs) {
        int column = -1;
        for (int b = book.FirstCol(); b <= book.LastCol(); ++b) {
            const QString header = book.CellText(0, b);
            // The header is compared untrimmed, but one made only of blanks never matches, even a
            // blank title.
            if (!TrimBlanks(header).isEmpty() && header == def.Title)
                column = b;
        }
        // Fields whose title is found in no column are left out, so the result may be shorter than
        // `defs`.
        if (column >= 0)
            fields.append({def.FieldName, column, def.IsDate});
    }
    return fields;
}

QString ImportSucceededText(qint64 imported, qint64 ms, qint64 total, qint64 invalid, qint64 duplicates)
{
    return QStringLiteral("导入成功！%1条记录被导入，耗时：%2（共%3条记录，%4条手机号码无效，%5条手机号码重复）")
        .arg(imported)
        .arg(ImportDurationText(ms))
        .arg(total)
        .arg(invalid)
        .arg(duplicates);
}
