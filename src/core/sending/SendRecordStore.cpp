// Send records, their per-recipient detail rows and the billing units of a send.
#include "core/sending/SendRecordStore.h"

#include "core/db/ChunkedInsert.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/db/DataModule.h"
#include "core/db/RecordRows.h"
#include "core/db/SendDaySums.h"
#include "core/util/MobileNoSet.h"

#include <QStringEncoder>

#include <limits>
#include <memory>

namespace {
// Name of the temporary table that holds a prepared send's recipients until the journal copies
// them.
const QString kTmpDetails = QStringLiteral("tmpSmsRecordDetails");

QString NowText()
{
    return DateTimeToText(TClock::Now());
}

// Looks only in sqlite_temp_master, so a permanent table of the same name does not count; true
// when a row comes back.
bool TempTableExists(Database &db, const QString &name)
{
    Statement q(db, QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type='table' AND name=?"));
    q.bind(1, name);
    return q.step();
}

// Maps a 1-based index to a column name: 1 gives "field1".
QString FieldColumn(int i)
{
    return QStringLiteral("field%1").arg(i);
}
} // namespace

// Segment lengths and batch sizes come from cached parameters, defaulting to 70 and 67 characters
// and to 50000 and 1000 numbers per batch.
TSendRecordStore::TSendRecordStore(TDataModule1 &dm)
    : m_dm(dm), m_db(dm.Db()), m_smsOneWordCount(dm.CachedParamInt(QStringLiteral("SmsOneWordCount"), 70)),
      m_smsMultiWordCount(dm.CachedParamInt(QStringLiteral("SmsMultiWordCount"), 67)),
      m_smsSendNumberCountNormal(dm.CachedParamInt(QStringLiteral("SmsSendNumberCountNormal"), 50000)),
      m_smsSendNumberCountVar(dm.CachedParamInt(QStringLiteral("SmsSendNumberCountVar"), 1000))
{
}

// Passes the store's two segment lengths to the free function; len receives the length it
// computes.
int TSendRecordStore::CalSmsCostCount(const QString &note, int &len) const
{
    return ::CalSmsCostCount(note, len, m_smsOneWordCount, m_smsMultiWordCount);
}

// Leaves an empty tmpSmsRecordDetails with the columns of SmsRecordDetails, creating it on first
// use and emptying it after that; a null connection means the store's own database.
void TSendRecordStore::CreateTmpSmsRecordDetails(Database *connection)
{
    Database &db = connection ? *connection : m_db;
    if (!TempTableExists(db, kTmpDetails))
        db.exec(QStringLiteral("CREATE TEMPORARY TABLE tmpSmsRecordDetails as select * from SmsRecordDetails limit 0"));
    else
        db.exec(QStringLiteral("delete from tmpSmsRecordDetails"));
}

// Every number costs the same units, so the total is units times count: 2 units for 1000 numbers
// give 2000. Batches are appended to lstnumbers, not replacing its contents.
int TSendRecordStore::CalNormalSmsCostCount(const QString &SmsNote, const QStringList &lstsetnumbers,
                                            QList<TSmsBatch> &lstnumbers, int &tocount, Database *connection)
{
    int len = 0;
    const int units = CalSmsCostCount(SmsNote, len);
    tocount = int(lstsetnumbers.size());
    const int result = units * tocount;
    // The batches first: plain text work that cannot fail.
    lstnumbers.append(MakeNormalBatches(lstsetnumbers, units, m_smsSendNumberCountNormal));

    // Then one detail row per recipient, many rows per statement: ?1 is the time, ?2 the
    // units, and each row adds its position and number. The position is also the row id, so
    // the batch loop reaches a batch's rows by a range seek instead of a scan.
    CreateTmpSmsRecordDetails(connection);
    Database &db = connection ? *connection : m_db;
    // The transaction only covers temporary tables; on any failure the rows are rolled back, but
    // the computed units are still returned.
    Transaction tx(db, Transaction::Scope::TempTablesOnly);
    bool failed = !tx.active();
    const QString now = NowText();
    constexpr int kRowsPerInsert = 400;
    auto makeInsert = [&db](int rows) {
        QString sql = QStringLiteral("insert into tmpSmsRecordDetails (rowid,ID,RecordId,SendTime,Success,SmsCount,"
                                     "MobileNumber,SmsNote) values");
        for (int r = 0; r < rows; ++r) {
            // Row r uses ?(3+2r) as both rowid and ID and ?(4+2r) as its number; positions start
            // at 1, so number i sits at rowid i+1.
            sql += QStringLiteral("%1(?%2,?%2,0,?1,'0',?2,?%3,'')")
                       .arg(r ? QStringLiteral(",") : QString())
                       .arg(3 + 2 * r)
                       .arg(4 + 2 * r);
        }
        return std::make_unique<Statement>(db, sql);
    };
    QByteArray utf8(64, Qt::Uninitialized);
    QStringEncoder encoder(QStringEncoder::Utf8);
    failed = failed || !InsertInChunks(tocount, kRowsPerInsert, makeInsert, [&](Statement &insert, int first, int rows) {
        insert.bind(1, now);
        insert.bind(2, units);
        for (int r = 0; r < rows; ++r) {
            const QString &number = lstsetnumbers.at(first + r);
            // Three bytes per UTF-16 unit are enough for any UTF-8 encoding, so the buffer grows
            // only for longer numbers and is reused otherwise.
            if (utf8.size() < number.size() * 3)
                utf8.resize(number.size() * 3);
            char *end = encoder.appendToBuffer(utf8.data(), number);
            insert.bind(3 + 2 * r, first + r + 1);
            insert.bindUtf8(4 + 2 * r, utf8.constData(), int(end - utf8.constData()));
        }
    });
    if (failed || !tx.commit())
        tx.rollback();
    return result;
}

// Each row of TableName gives one recipient: field1 is the number and later columns fill the
// placeholders. A table name that is not a variable table yields 0 units and 0 rows, after the
// temporary table has been emptied.
int TSendRecordStore::CalVarSmsCostCount(const QString &SmsNote, const QString &TableName,
                                         const QStringList &ListFields, QList<TSmsBatch> &lstparams, int &tocount,
                                         int *changedValues)
{
    tocount = 0;
    int result = 0;
    int changed = 0;
    CreateTmpSmsRecordDetails();
    if (!TDataModule1::IsVarTableName(TableName)) {
        if (changedValues)
            *changedValues = 0;
        return 0;
    }
    Database &db = m_db;
    Transaction tx(db, Transaction::Scope::TempTablesOnly);

    QStringList placeholders;
    for (const QString &f : ListFields)
        placeholders.append(QLatin1Char('{') + f + QLatin1Char('}'));
    const TPlaceholderIndex placeholderIndex = MakePlaceholderIndex(placeholders);
    // At least one column is read, so the number column is selected even with no fields.
    const int columns = qMax(1, int(ListFields.size()));
    QStringList columnNames;
    for (int i = 1; i <= columns; ++i)
        columnNames.append(FieldColumn(i));

    Statement rows(db, QStringLiteral("select ") + columnNames.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                           TableName + QStringLiteral(" order by rowid"));
    // ?1 serves as both rowid and ID, and the time at ?2 is bound once for every row.
    Statement insert(db, QStringLiteral("insert into tmpSmsRecordDetails (rowid,ID,RecordId,SendTime,Success,SmsCount,"
                                        "MobileNumber,SmsNote) values(?1,?1,0,?2,'0',?3,?4,?5)"));
    insert.bind(2, NowText());
    bool failed = !tx.active() || !rows.ok() || !insert.ok();
    const int batchSize = qMax(1, m_smsSendNumberCountVar);

    TSmsBatch batch;
    QStringList values;
    QStringList params;
    int n = 0;
    while (!failed && rows.step()) {
        ++n;
        values.clear();
        QList<bool> altered(columns, false);
        for (int c = 0; c < columns; ++c) {
            QString v = rows.columnText(c);
            // The number column is taken as it is; a value column must not carry the
            // gateway's separators, or the values would shift onto the wrong recipient.
            if (c > 0)
                altered[c] = SanitizeVarValue(v);
            values.append(v);
        }
        params.clear();
        QList<bool> used(columns, false);
        // The callback records which value indexes the text actually used, so the changed count
        // below only counts values that reach the message.
        const QString filled = FillVarSmsNote(
            SmsNote, placeholderIndex,
            [&values, &used](int i) {
                if (i < used.size())
                    used[i] = true;
                return values.value(i);
            },
            &params);
        // Only values that reach the text count as changed.
        for (int c = 1; c < columns; ++c)
            if (altered[c] && used[c])
                ++changed;
        int len = 0;
        const int c = CalSmsCostCount(filled, len);
        result += c;
        batch.Units += c;

        // A batch starts at the 1-based position of its first row; its text takes
        // "number,param,..." entries joined by ';'.
        if (batch.Count == 0)
            batch.FirstPos = n;
        else
            batch.Text += QLatin1Char(';');
        batch.Text += values.at(0) + QLatin1Char(',') + params.join(QLatin1Char(','));
        ++batch.Count;
        // A batch closes every batchSize rows: with 1000, rows 1..1000 form the first and row 1001
        // starts the next.
        if (n % batchSize == 0) {
            lstparams.append(std::move(batch));
            batch = TSmsBatch();
        }

        insert.bind(1, n);
        insert.bind(3, c);
        insert.bind(4, values.at(0));
        insert.bind(5, filled);
        // The first failed insert ends the loop at once.
        failed = !insert.exec();
    }
    if (!rows.ok())
        failed = true;
    if (batch.Count > 0) {
        batch.Units = 0; // a trailing partial batch carries no units; the loop counts the rest
        lstparams.append(std::move(batch));
    }
    if (failed || !tx.commit())
        tx.rollback();
    // The number of rows read, also after a failure.
    tocount = n;
    if (changedValues)
        *changedValues = changed;
    return result;
}

// Placeholders are the field names in braces; a placeholder without a row value gets an empty
// string through value().
QString TSendRecordStore::MakeVarSmsNote(const QString &SmsNote, const QStringList &ListFields,
                                         const QStringList &rowValues)
{
    QStringList placeholders;
    for (const QString &f : ListFields)
        placeholders.append(QLatin1Char('{') + f + QLatin1Char('}'));
    return FillVarSmsNote(
        SmsNote, placeholders, [&rowValues](int i) { return rowValues.value(i); }, nullptr);
}

// Only a valid variable table name is accepted. A new table gets max(1, n) ntext columns; an
// existing one is emptied and given the field columns it lacks, while extra columns stay.
bool TSendRecordStore::CreateSmsVarTempTable(const QString &tblname, const QStringList &lstfields)
{
    if (!TDataModule1::IsVarTableName(tblname))
        return false;
    Database &db = m_db;
    const int wanted = int(lstfields.size());
    if (!TempTableExists(db, tblname)) {
        QStringList cols;
        for (int i = 1; i <= qMax(1, wanted); ++i)
            cols.append(FieldColumn(i) + QStringLiteral(" ntext"));
        return db.exec(QStringLiteral("CREATE TEMPORARY TABLE ") + tblname + QLatin1Char('(') +
                       cols.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    if (!db.exec(QStringLiteral("delete from ") + tblname))
        return false;
    QStringList existing;
    {
        Statement probe(db, QStringLiteral("select * from ") + tblname + QStringLiteral(" limit 0"));
        for (int c = 0; c < probe.columnCount(); ++c)
            existing.append(probe.columnName(c).toLower());
    }
    bool ok = true;
    for (int i = 1; i <= wanted; ++i) {
        if (!existing.contains(FieldColumn(i)))
            ok = db.exec(QStringLiteral("alter table ") + tblname + QStringLiteral(" add column ") + FieldColumn(i) +
                         QStringLiteral(" ntext")) &&
                 ok;
    }
    return ok;
}

// Stores the record under the current user with SendCount 0; returns its new id, or 0 when the
// insert fails.
qint64 TSendRecordStore::SaveSmsRecord(const QString &SendType, const QString &SmsNote, int TotalCount,
                                       const QString &InvestReplys, const QString &TimerTime)
{
    Statement q(m_db, QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TimerTime,TotalCount,SendCount,"
                                     "SmsNote,InvestReplys) values(?,?,?,?,?,0,?,?)"));
    q.bind(1, m_dm.UserId);
    q.bind(2, SendType);
    q.bind(3, NowText());
    q.bind(4, TimerTime);
    q.bind(5, TotalCount);
    q.bind(6, SmsNote);
    q.bind(7, InvestReplys);
    if (!q.exec())
        return 0;
    return m_db.lastInsertRowId();
}

// An empty time means now; the range is inclusive and matched by rowid, i.e. by 1-based position.
void TSendRecordStore::SetSmsRecordDetailSendTime(int startid, int endid, const QString &time)
{
    Statement q(m_db, QStringLiteral("update tmpSmsRecordDetails set SendTime=? where rowid>=? and rowid<=?"));
    q.bind(1, time.isEmpty() ? NowText() : time);
    q.bind(2, startid);
    q.bind(3, endid);
    q.exec();
}

// Copies every row from firstUnsaved to the end, since the upper bound is the largest int.
bool TSendRecordStore::SaveSmsRecordDetails(qint64 recordid, int sendcount, int firstUnsaved, int lastAccepted,
                                            const QString &sendtime)
{
    return WriteDetailRows(recordid, sendcount, firstUnsaved, std::numeric_limits<int>::max(), lastAccepted, sendtime);
}

// Rows up to lastAccepted are stored with Success 1 and the rest with 0. A NULL sendtime makes
// coalesce keep each row's own SendTime. SendCount, the copy, the day sums and the commit run in
// order, and the first failure stops the chain before the commit.
bool TSendRecordStore::WriteDetailRows(qint64 recordid, int sendcount, int first, int last, int lastAccepted,
                                       const QString &sendtime)
{
    Database &db = m_db;
    Transaction tx(db);
    Statement count(db, QStringLiteral("update SmsRecords set SendCount=? where ID=?"));
    count.bind(1, sendcount);
    count.bind(2, recordid);
    Statement copy(
        db, QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,MobileNumber,SmsNote) "
                           "select ?,coalesce(?,SendTime),case when rowid<=? then 1 else 0 end,SmsCount,"
                           "MobileNumber,SmsNote from tmpSmsRecordDetails "
                           "where rowid>=? and rowid<=? order by rowid"));
    copy.bind(1, recordid);
    if (sendtime.isEmpty())
        copy.bindNull(2);
    else
        copy.bind(2, sendtime);
    copy.bind(3, lastAccepted);
    copy.bind(4, first);
    copy.bind(5, last);
    return tx.active() && count.exec() && copy.exec() && SendDaySums::Recount(db, recordid) && tx.commit();
}

// Sums today's SendCount for the current user; with no matching rows SUM gives NULL, which is
// reported as 0.
int TSendRecordStore::GetTodaySendSmsCount()
{
    Statement q(m_db, QStringLiteral("select SUM(SendCount) from SmsRecords "
                                     "where strftime('%Y-%m-%d',SendTime)=? and UserId=?"));
    q.bind(1, DateToText(TClock::Today()));
    q.bind(2, m_dm.UserId);
    if (!q.step() || q.columnIsNull(0))
        return 0;
    return int(q.columnInt(0));
}

// Numbers come in ID order; one is appended only when taken.insert returns true, so taken is
// shared across calls to build a list across several types.
void TSendRecordStore::GetCustomerMobileNumbers(qint64 typeId, QStringList &list, TMobileNoSet &taken)
{
    Statement q(m_db, QStringLiteral("select MobileNumber from CustomerInfo where TypeId=? and UserId=? order by ID"));
    q.bind(1, typeId);
    q.bind(2, m_dm.UserId);
    while (q.step()) {
        const QString number = q.columnText(0);
        if (taken.insert(number))
            list.append(number);
    }
}

// False when the record does not exist for the current user or its rows cannot be found. When
// numbers is given it receives the detail rows' numbers in ID order, each once at its first
// position.
bool TSendRecordStore::ReadSmsRecord(qint64 id, QString &sendType, QString &smsNote, QStringList *numbers)
{
    Statement rec(m_db, QStringLiteral("select SendType,SmsNote from SmsRecords where ID=? and UserId=?"));
    rec.bind(1, id);
    rec.bind(2, m_dm.UserId);
    if (!rec.step())
        return false;
    sendType = rec.columnText(0);
    smsNote = rec.columnText(1);
    if (numbers) {
        numbers->clear();
        QSet<QString> seen;
        TRecordRows rows;
        if (!RecordRowsOf(m_db, id, QString(), QStringLiteral("State"), rows))
            return false;
        Statement q(m_db, QStringLiteral("select MobileNumber from SmsRecordDetails where ") + rows.condition +
                              QStringLiteral(" order by ID"));
        BindValues(q, rows.values);
        while (q.step()) {
            const QString number = q.columnText(0);
            if (!seen.contains(number)) {
                seen.insert(number);
                numbers->append(number);
            }
        }
    }
    return true;
}
