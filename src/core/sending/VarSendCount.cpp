/*
 * Counts a variable send and writes its detail rows and gateway batches in one pass over the
 * recipients. Begin creates or empties tmpSmsRecordDetails, opens a transaction on temporary
 * tables and prepares the insert. Add then runs for each slice of rows, filling the note, adding
 * up units, appending to the current batch and inserting a detail row. Finish closes the last
 * batch and commits. Fail keeps the first error and drops the statement and transaction, after
 * which Add and Finish fail at once.
 */
#include "core/sending/VarSendCount.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/db/Database.h"

// An empty field list still reads the number column, and a batch size below 1 becomes 1.
TVarSendCount::TVarSendCount(Database &db, const QString &note, const QStringList &fields, int batchSize, int oneWord,
                             int multiWord)
    : m_db(db), m_note(note), m_columns(qMax(1, int(fields.size()))), m_batchSize(qMax(1, batchSize)),
      m_oneWord(oneWord), m_multiWord(multiWord)
{
    // Placeholders are built the same way BuildPreview builds them, so the count fills the same
    // texts the preview shows.
    QStringList placeholders;
    for (const QString &f : fields)
        placeholders.append(QLatin1Char('{') + f + QLatin1Char('}'));
    m_placeholders = MakePlaceholderIndex(placeholders);
}

TVarSendCount::~TVarSendCount()
{
    // The statement goes before the transaction rolls back.
    m_insert.reset();
    m_tx.reset();
}

bool TVarSendCount::Fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error.isEmpty() ? m_db.errorText() : error;
    // The statement is dropped before the transaction, as in the destructor. With m_insert null,
    // later calls stop at their "not begun" check.
    m_insert.reset();
    m_tx.reset();
    return false;
}

bool TVarSendCount::Begin()
{
    Statement exists(m_db, QStringLiteral("select 1 from sqlite_temp_master where type='table' and "
                                          "name='tmpSmsRecordDetails'"));
    // false means either no row or an error; ok() separates the two.
    const bool made = exists.step();
    if (!made && !exists.ok())
        return Fail(exists.errorText());
    // The table is an empty copy of SmsRecordDetails' columns, made or emptied before the
    // transaction opens, so a rollback does not undo it.
    if (!m_db.exec(made ? QStringLiteral("delete from tmpSmsRecordDetails")
                        : QStringLiteral("CREATE TEMPORARY TABLE tmpSmsRecordDetails as select * from SmsRecordDetails "
                                         "limit 0")))
        return Fail({});
    m_tx = std::make_unique<Transaction>(m_db, Transaction::Scope::TempTablesOnly);
    if (!m_tx->active())
        return Fail({});
    // ?1 serves as both rowid and ID, so detail rows are numbered 1, 2, ... in counted order.
    m_insert = std::make_unique<Statement>(m_db, QStringLiteral("insert into tmpSmsRecordDetails (rowid,ID,RecordId,"
                                                                "SendTime,Success,SmsCount,MobileNumber,SmsNote) "
                                                                "values(?1,?1,0,?2,'0',?3,?4,?5)"));
    if (!m_insert->ok())
        return Fail(m_insert->errorText());
    m_now = DateTimeToText(TClock::Now());
    // The send time is bound once here and never rebound in Add, so every detail row shares it.
    m_insert->bind(2, m_now);
    return true;
}

bool TVarSendCount::Add(const QList<TVarRow> &rows)
{
    if (!m_insert)
        return Fail(QStringLiteral("the count was not begun"));
    QStringList values;
    QStringList params;
    // These record, per column, whether escaping changed the value and whether the note used it;
    // both are reset for each row. A value "a,b" in column 2 counts as a change only when the note
    // holds that column's placeholder.
    QList<bool> altered(m_columns, false);
    QList<bool> used(m_columns, false);
    for (const TVarRow &row : rows) {
        const QString number = row.Values.value(0);
        // Left-out rows are recorded but not counted, so positions stay dense: with the second of
        // three rows left out, the others get 1 and 2.
        if (!m_leaveOut.isEmpty() && m_leaveOut.contains(number)) {
            m_leftOutRows.append(row.RowId);
            m_leftOutNumbers.insert(number);
            continue;
        }
        values.clear();
        for (int c = 0; c < m_columns; ++c) {
            QString v = row.Values.value(c);
            // The number column is taken as it is; a value column must not carry the gateway's
            // separators, or the values would shift onto the wrong recipient.
            altered[c] = c > 0 && SanitizeVarValue(v);
            used[c] = false;
            values.append(v);
        }
        params.clear();
        const QString filled = FillVarSmsNote(
            m_note, m_placeholders,
            [&values, &used](int i) {
                // A placeholder index beyond the columns marks nothing and yields an empty value.
                if (i < used.size())
                    used[i] = true;
                return values.value(i);
            },
            &params);
        // Only values that reach the text count as changed.
        for (int c = 1; c < m_columns; ++c)
            if (altered[c] && used[c])
                ++m_changed;
        int len = 0;
        const int units = CalSmsCostCount(filled, len, m_oneWord, m_multiWord);
        m_units += units;
        m_maxUnits = qMax(m_maxUnits, units);
        ++m_rows;

        // A new batch takes the position of its first counted row. Entries after the first are
        // separated by ";".
        if (m_batch.Count == 0)
            m_batch.FirstPos = m_rows;
        else
            m_batch.Text += QLatin1Char(';');
        // params follows the note's placeholders, so one used twice appears twice and a column the
        // note does not use is not sent. Number N with values a and b gives the entry "N,a,b".
        m_batch.Text += values.at(0) + QLatin1Char(',') + params.join(QLatin1Char(','));
        m_batch.Units += units;
        // A full batch is moved out and m_batch starts fresh. With batch size 2, rows 1 to 3 give
        // batches with FirstPos 1 and 3.
        if (++m_batch.Count == m_batchSize)
            m_batches.append(std::exchange(m_batch, {}));

        m_insert->bind(1, m_rows);
        m_insert->bind(3, units);
        m_insert->bind(4, values.at(0));
        m_insert->bind(5, filled);
        if (!m_insert->exec())
            return Fail(m_insert->errorText());
    }
    return true;
}

bool TVarSendCount::Finish()
{
    if (!m_insert)
        return Fail(QStringLiteral("the count was not begun"));
    // A partial last batch is kept only when it holds rows.
    if (m_batch.Count > 0)
        m_batches.append(std::exchange(m_batch, {}));
    // The statement goes before the commit, as in the destructor. A failed commit leaves its text
    // in m_error through Fail.
    m_insert.reset();
    if (!m_tx->commit())
        return Fail({});
    m_tx.reset();
    return true;
}
