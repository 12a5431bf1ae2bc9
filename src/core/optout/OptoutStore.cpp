/*
 * Keeps each account's unsubscribe list in the OptoutList table and applies it to sends. Numbers
 * come onto the list by hand, from fetched replies that match the opt-out words, or from imported
 * files. They leave it by Remove. Sends consult the list through LeaveOut for plain number lists
 * and through LeaveOutVarRows and CountVarRows for value tables. Each writing method clears
 * m_error first and reports failure as -1 or false with LastError().
 */
#include "core/optout/OptoutStore.h"

#include "core/optout/OptoutReply.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/customers/CustomerTexts.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"
#include "core/gateway/GatewayTypes.h"
#include "core/records/RecordTexts.h"
#include "core/records/RecordsExport.h"
#include "core/tools/NumberImport.h"
#include "core/util/GbkCodec.h"
#include "core/util/Texts.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// Its only placeholder is the account id. It is run alone by LeaveOut and extended by Contains,
// and it is embedded as a subquery by LeaveOutVarRows and CountVarRows, which therefore bind just
// that one value.
const QString kListed = QStringLiteral("select MobileNumber from OptoutList where UserId=?");

} // namespace

TOptoutStore::TOptoutStore(Database &db, qint64 userId)
    : m_db(db)
    , m_userId(userId)
{
}

int TOptoutStore::Add(const QStringList &numbers, const QString &source, const QDateTime &when, const QString &reply)
{
    m_error.clear();
    // All inserts share this transaction, and nothing is committed before commit(), so an early
    // return adds no number.
    Transaction txn(m_db);
    Statement insert(m_db, QStringLiteral("insert or ignore into OptoutList (UserId,MobileNumber,OptoutTime,Source,"
                                          "ReplyNote) values(?,?,?,?,?)"));
    if (!txn.active() || !insert.ok()) {
        // If the transaction did not start, the database's error is reported; otherwise it is the
        // statement's.
        m_error = txn.active() ? insert.errorText() : m_db.errorText();
        return -1;
    }
    const QString time = DateTimeToText(when);
    int added = 0;
    for (const QString &number : numbers) {
        if (!insert.bind(1, m_userId) || !insert.bind(2, number) || !insert.bind(3, time) ||
            !insert.bind(4, source) || !insert.bind(5, reply) || !insert.exec()) {
            m_error = insert.errorText();
            return -1;
        }
        // changes() is 1 for an inserted row and 0 for an ignored one. For example, five numbers
        // of which two were already listed give 3.
        added += m_db.changes();
    }
    if (!txn.commit()) {
        m_error = m_db.errorText();
        return -1;
    }
    return added;
}

int TOptoutStore::AddReplies(const QList<TQueryReplyRow> &rows, const QStringList &words, const QDateTime &now)
{
    int added = 0;
    for (const TQueryReplyRow &row : rows) {
        // The sender is the customer; an access number or a malformed sender is never listed.
        if (!TDataModule1::IsMobileNo(row.FromNumber) || !OptoutReply::IsOptoutReply(row.Note, words))
            continue;
        // A missing time takes `now`. A time text that does not parse gives an invalid QDateTime,
        // which the next line also replaces by `now`.
        const QDateTime when = row.ToTime.isEmpty() ? now : DateTimeFromText(row.ToTime);
        // Each matching reply is its own Add and transaction, so its trimmed text is stored with
        // its sender. A failure returns -1, while replies added before it stay on the list.
        const int n = Add({row.FromNumber}, OptoutSource::Reply(), when.isValid() ? when : now, row.Note.trimmed());
        if (n < 0)
            return -1;
        added += n;
    }
    return added;
}

int TOptoutStore::ListReplySenders(TDataModule1 &dm, const QList<TQueryReplyRow> &rows, QString *error)
{
    const QStringList words =
        OptoutReply::ParseWords(dm.GetSystemParamStr(OptoutReply::WordsParam(), OptoutReply::DefaultWords()));
    TOptoutStore store(dm.Db(), dm.UserId);
    const int added = store.AddReplies(rows, words, TClock::Now());
    // `error` gets the store's last error, which is empty after success.
    if (error)
        *error = store.LastError();
    return added;
}

int TOptoutStore::Remove(const QStringList &numbers)
{
    m_error.clear();
    Transaction txn(m_db);
    Statement del(m_db, QStringLiteral("delete from OptoutList where UserId=? and MobileNumber=?"));
    if (!txn.active() || !del.ok()) {
        m_error = txn.active() ? del.errorText() : m_db.errorText();
        return -1;
    }
    int removed = 0;
    for (const QString &number : numbers) {
        if (!del.bind(1, m_userId) || !del.bind(2, number) || !del.exec()) {
            m_error = del.errorText();
            return -1;
        }
        // Only numbers that were listed add to the count; unlisted ones delete nothing and add 0.
        removed += m_db.changes();
    }
    if (!txn.commit()) {
        m_error = m_db.errorText();
        return -1;
    }
    return removed;
}

qint64 TOptoutStore::Count()
{
    Statement q(m_db, QStringLiteral("select count(*) from OptoutList where UserId=?"));
    // A false step() covers both an error and a missing row; either way the result is -1.
    if (!q.bind(1, m_userId) || !q.step()) {
        m_error = q.errorText();
        return -1;
    }
    return q.columnInt(0);
}

bool TOptoutStore::Contains(const QString &number)
{
    Statement q(m_db, kListed + QStringLiteral(" and MobileNumber=?"));
    // A bind or query error also gives false here, and m_error is not set.
    return q.bind(1, m_userId) && q.bind(2, number) && q.step();
}

int TOptoutStore::LeaveOut(QStringList &numbers)
{
    Statement q(m_db, kListed);
    if (!q.bind(1, m_userId)) {
        m_error = q.errorText();
        return -1;
    }
    // The whole list is loaded once and matched in memory, instead of one query per number.
    TMobileNoSet listed;
    while (q.step())
        listed.insert(q.columnText(0));
    // The read loop ends both at the last row and on an error; ok() tells them apart, and on error
    // `numbers` is left untouched.
    if (!q.ok()) {
        m_error = q.errorText();
        return -1;
    }
    if (listed.isEmpty())
        return 0;
    const qsizetype before = numbers.size();
    numbers.removeIf([&listed](const QString &number) { return listed.contains(number); });
    // Every entry equal to a listed number is removed, duplicates included. For example,
    // ["a","b","a"] with "a" listed returns 2.
    return int(before - numbers.size());
}

int TOptoutStore::LeaveOutVarRows(const QString &varTable)
{
    m_error.clear();
    // The table name is spliced into the SQL text, so only names that IsVarTableName accepts reach
    // it. Others give -1 with an empty error.
    if (!TDataModule1::IsVarTableName(varTable))
        return -1;
    const QString where = QStringLiteral(" where field1 in (") + kListed + QLatin1Char(')');
    // Distinct numbers are counted before deleting, so a listed number on three rows counts once.
    // A count of zero skips the delete.
    Statement count(m_db, QStringLiteral("select count(distinct field1) from ") + varTable + where);
    if (!count.bind(1, m_userId) || !count.step()) {
        m_error = count.errorText();
        return -1;
    }
    const int found = int(count.columnInt(0));
    if (found == 0)
        return 0;
    Statement del(m_db, QStringLiteral("delete from ") + varTable + where);
    if (!del.bind(1, m_userId) || !del.exec()) {
        m_error = del.errorText();
        return -1;
    }
    return found;
}

TBoundQuery TOptoutStore::ListQuery(const QString &search) const
{
    QString sql = QStringLiteral("select ID,MobileNumber,OptoutTime,Source,ReplyNote from OptoutList where UserId=?");
    QVariantList values{m_userId};
    const QString text = search.trimmed();
    if (!text.isEmpty()) {
        // instr() takes the text literally: "%" and "_" are looked for as such.
        sql += QStringLiteral(" and (instr(MobileNumber,?)>0 or instr(ReplyNote,?)>0)");
        // The search text is bound twice, once for each instr placeholder, after the account id.
        values << text << text;
    }
    // ID desc orders entries that share the same time.
    sql += QStringLiteral(" order by OptoutTime desc,ID desc");
    return {sql, values};
}

QList<TMyColumnInfo> TOptoutStore::Columns()
{
    // These are the four fields ListQuery selects besides ID, in that order.
    return {{QStringLiteral("MobileNumber"), S(CustomerTexts::MobileField), 120, true},
            {QStringLiteral("OptoutTime"), QStringLiteral("退订时间"), 150, true},
            {QStringLiteral("Source"), QStringLiteral("来源"), 80, true},
            {QStringLiteral("ReplyNote"), S(RecordTexts::ReplyText), 200, true}};
}

bool TOptoutStore::CountVarRows(const QString &varTable, int &rows, int &listed)
{
    m_error.clear();
    rows = 0;
    listed = 0;
    if (!TDataModule1::IsVarTableName(varTable))
        return false;
    // count(field1) skips rows without a number. sum(field1 in (…)) adds 1 for each row whose
    // number is listed, and coalesce turns an empty table's null sum into 0. Rows are counted
    // here, not distinct numbers, so a listed number on two rows gives 2.
    Statement count(m_db, QStringLiteral("select count(field1),coalesce(sum(field1 in (") + kListed +
                              QStringLiteral(")),0) from ") + varTable);
    if (!count.bind(1, m_userId) || !count.step()) {
        m_error = count.errorText();
        return false;
    }
    rows = int(count.columnInt(0));
    listed = int(count.columnInt(1));
    return true;
}

bool TOptoutStore::Numbers(QStringList &numbers, const QString &search)
{
    const TBoundQuery query = ListQuery(search);
    Statement q(m_db, query.sql);
    if (!BindValues(q, query.values)) {
        m_error = q.errorText();
        return false;
    }
    // Column 1 of ListQuery's select is MobileNumber.
    while (q.step())
        numbers << q.columnText(1);
    // The read loop ends at the last row or on an error; ok() tells which, and m_error holds the
    // statement's text.
    m_error = q.errorText();
    return q.ok();
}

int TOptoutStore::ImportFile(const QString &fileName, const QDateTime &when, int *found)
{
    m_error.clear();
    QStringList numbers;
    TMobileNoSet taken;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // Workbooks are recognised by suffix, in any case; every other file is read as text.
    if (suffix == u"xls" || suffix == u"xlsx") {
        const TImportFiles::TBook book = TImportFiles::OpenBook(fileName);
        if (!book.reader) {
            m_error = book.error.isEmpty() ? S(CommonTexts::OpenFileFailed) : book.error;
            return -1;
        }
        // Every column of the first sheet, as "自动识别" of the number import does.
        QList<int> cols;
        for (const TSheetColumn &column : TNumberImport::Columns(*book.reader))
            cols << column.col;
        // `taken` is shared across all columns, so a number that appears in several columns is
        // collected once.
        TNumberImport::ReadSheet(*book.reader, cols, numbers, taken);
    } else if (TNumberImport::ReadText(fileName, numbers, taken) != TImportStatus::Ok) {
        m_error = S(CommonTexts::CannotOpenFile);
        return -1;
    }
    if (found)
        *found = int(numbers.size());
    // All found numbers go through one Add, so a failure adds none of them, and the result counts
    // only numbers new to the list.
    return Add(numbers, OptoutSource::Import(), when);
}

qint64 TOptoutStore::ExportFile(const QString &fileName, const QString &search)
{
    m_error.clear();
    if (fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        TRecordsExport out(m_db, ListQuery(search), Columns());
        if (!out.Run(fileName)) {
            m_error = out.LastError();
            return -1;
        }
        return out.Done();
    }
    QStringList numbers;
    if (!Numbers(numbers, search))
        return -1;
    // The text files of this client are GBK with CR LF lines, as the number import reads them.
    QString body = numbers.join(QStringLiteral("\r\n"));
    // A non-empty list also ends with CR LF, and an empty list gives an empty file.
    if (!numbers.isEmpty())
        body += QStringLiteral("\r\n");
    // QSaveFile writes to a temporary file and replaces `fileName` only at commit(), so a failed
    // export leaves any existing file as it was.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(TGbkCodec::Encode(body)) < 0 || !out.commit()) {
        m_error = out.errorString();
        return -1;
    }
    return numbers.size();
}

QString TOptoutStore::RepliesAddedText(int added)
{
    return QStringLiteral("已将%1个回复退订的号码加入退订名单。").arg(added);
}

QString TOptoutStore::LeftOutText(int leftOut)
{
    return QStringLiteral("已排除%1个退订号码").arg(leftOut);
}

QString TOptoutStore::LeftOutNote(int listed)
{
    return QStringLiteral("（另有%1个退订号码不发送）").arg(listed);
}

QString TOptoutStore::AddedText(int added)
{
    return QStringLiteral("已将%1个号码加入退订名单。").arg(added);
}

QString TOptoutStore::RemovedText(int removed)
{
    return QStringLiteral("已从退订名单移除%1个号码。").arg(removed);
}

QString TOptoutStore::ImportedText(int found, int added)
{
    // The count found in the file comes first, then the count added; for example, 10 and 7 report
    // ten numbers in the file, seven of them new.
    return QStringLiteral("文件中有%1个号码，已将%2个新号码加入退订名单。").arg(found).arg(added);
}

QString TOptoutStore::ExportedText(qint64 written)
{
    return QStringLiteral("已导出%1个号码。").arg(written);
}
