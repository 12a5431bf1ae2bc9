/*
 * Builds the SQL of one account's records views and runs the few writes the records page needs.
 * Queries come back as statement text plus values, so a view or TRecordsExport can prepare and
 * step them. The helpers in the anonymous namespace splice fixed texts and shared expressions into
 * that text: the untimed test, the type captions, each recipient's state and a send's counts.
 * Values from the filter or the account go through "?" marks. Writes go through Exec, which keeps
 * the last error for LastError. DeleteRecord is the one change spanning several tables, and it
 * runs inside a transaction.
 */
#include "core/records/SmsRecordsStore.h"

#include "core/app/DateText.h"
#include "core/customers/CustomerTexts.h"
#include "core/db/Database.h"
#include "core/records/RecordTexts.h"

using namespace Qt::StringLiterals;

namespace {

// One of our own texts as an SQL string literal (the texts hold no quote).
QString Quoted(const char16_t *text)
{
    return u'\'' + S(text) + u'\'';
}

// A send is untimed when its TimerTime is empty, NULL, not a date at all or on the zero date;
// Sent and Timed use this and its negation so every send shows on exactly one of them.
QString Untimed(const QString &table)
{
    // An empty table name uses the bare column, as Sent and Timed read SmsRecords without an
    // alias, while Number passes "r". For a value that is not a date, strftime gives NULL and
    // ifnull turns that into the zero date. So TimerTime 'abc' counts as untimed, just like '' or
    // NULL.
    const QString col = table.isEmpty() ? QStringLiteral("TimerTime") : table + QStringLiteral(".TimerTime");
    return QStringLiteral("(ifnull(") + col + QStringLiteral(",'')='' or ifnull(strftime('%Y-%m-%d',") + col +
           QStringLiteral("),'1899-12-30')='1899-12-30')");
}

QString TypeCase(const QString &column)
{
    // SendType is compared with the strings '1', '2' and '3'. The CASE has no ELSE, so any other
    // value gives NULL and an empty cell.
    return QStringLiteral("CASE ") + column + QStringLiteral(" WHEN '1' THEN ") + Quoted(RecordTexts::NormalSms) +
           QStringLiteral(" WHEN '2' THEN ") + Quoted(RecordTexts::VarSms) + QStringLiteral(" WHEN '3' THEN ") +
           Quoted(RecordTexts::SurveySms) + QStringLiteral(" END");
}

// The calendar day of SendTime. Comparing this day rather than the full time with the bounds makes
// the end date include its whole day.
const QString kDayOfSend = QStringLiteral("strftime('%Y-%m-%d',SendTime)");

// The counts of a send in billing units: accepted (SendCount), handed to the gateway without
// an answer (UnknownCount), refused by the gateway (RefusedCount) and never submitted
// (FailCount), each less what a later send took over; the recipients left out as unsubscribed;
// and its state while it is not done. A send from before the journal (no FailedCount) knows
// only accepted and not accepted: each recipient it did not get through was refused.
const QString kSendCounts =
    QStringLiteral("SendCount,coalesce(UnknownCount,0) as UnknownCount,"
                   "CASE WHEN FailedCount IS NULL THEN TotalCount-SendCount-coalesce(UnknownCount,0)-"
                   "coalesce(ResentCount,0) ELSE FailedCount END as RefusedCount,"
                   "CASE WHEN FailedCount IS NULL THEN 0 ELSE TotalCount-SendCount-coalesce(UnknownCount,0)-"
                   "FailedCount-coalesce(ResentCount,0) END as FailCount,"
                   "coalesce(OptoutCount,0) as OptoutCount,CASE coalesce(SendState,0) WHEN 1 THEN ") +
    Quoted(RecordTexts::SendingState) + QStringLiteral(" WHEN 2 THEN ") + Quoted(RecordTexts::Interrupted) +
    QStringLiteral(" ELSE '' END as SendState,");

// Where one recipient stands, from the state SmsRecipientStates gives it; `sent` is an SQL
// expression, the other two are texts.
QString RecipientState(const QString &sent, const char16_t *failedText, const char16_t *unsentText)
{
    // The codes follow TRecipientState. 1 gives the unknown text, 0 the unsent text, 2 the `sent`
    // expression and 5 the resent text. Everything else, including 3 (refused), falls to ELSE and
    // reads as `failedText`.
    return QStringLiteral("CASE d.State WHEN 1 THEN ") + Quoted(RecordTexts::Unknown) +
           QStringLiteral(" WHEN 0 THEN ") + Quoted(unsentText) + QStringLiteral(" WHEN 2 THEN ") + sent +
           QStringLiteral(" WHEN 5 THEN ") + Quoted(RecordTexts::Resent) + QStringLiteral(" ELSE ") +
           Quoted(failedText) + QStringLiteral(" END");
}

// "%" and "_" typed into a number box are looked for as such, not as wildcards.
QString LikeContains(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled first so the escapes added next are not escaped again. For example,
    // "13_5%" becomes "%13\_5\%%". Callers must add escape '\' to their like.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

TSmsRecordsStore::TSmsRecordsStore(Database &db, qint64 userId)
    : m_db(db)
    , m_userId(userId)
{
}

TBoundQuery TSmsRecordsStore::RecordsQuery(TRecordsTab tab, const TRecordsFilter &filter) const
{
    const QString start = DateToText(filter.startDate);
    const QString end = DateToText(filter.endDate);
    switch (tab) {
    case TRecordsTab::Sent:
        // Worked numbers for the counts in kSendCounts. A journaled send with TotalCount 10,
        // SendCount 6, UnknownCount 1, FailedCount 2 and no resends gives RefusedCount 2 and
        // FailCount 10-6-1-2-0 = 1. An older send with TotalCount 10, SendCount 7 and FailedCount
        // NULL gives RefusedCount 3 and FailCount 0. kSendCounts ends with a comma, so SmsNote
        // must follow it. Ordering by ID after SendTime keeps sends with equal times in a fixed
        // order.
        return {QStringLiteral("select ID,SendType as SendTypeA,") + TypeCase(QStringLiteral("SendType")) +
                    QStringLiteral(" as SendType,SendTime,") + kSendCounts +
                    QStringLiteral("SmsNote from SmsRecords where ") +
                    Untimed(QString()) + QStringLiteral(" and ") + kDayOfSend + QStringLiteral(">=? and ") +
                    kDayOfSend + QStringLiteral("<=? and UserId=? order by SendTime desc,ID desc"),
                {start, end, m_userId}};
    case TRecordsTab::Timed:
        // Every row gets the timed caption whatever its type, and the raw type stays in SendTypeA.
        // The `not` in front of Untimed makes this list exactly the complement of Sent.
        return {QStringLiteral("select ID,SendType as SendTypeA,") + Quoted(RecordTexts::TimedSms) +
                    QStringLiteral(" as SendType,SendTime,TimerTime,") + kSendCounts +
                    QStringLiteral("SmsNote from SmsRecords where not ") + Untimed(QString()) +
                    QStringLiteral(" and ") + kDayOfSend + QStringLiteral(">=? and ") + kDayOfSend +
                    QStringLiteral("<=? and UserId=? order by SendTime desc,ID desc"),
                {start, end, m_userId}};
    case TRecordsTab::Number: {
        // Types 1 and 2 get an untimed or timed caption depending on their send's TimerTime, while
        // type 3 has one caption either way. Rows are matched only by the exact number and by the
        // send's account, over all dates.
        const QString untimed = Untimed(QStringLiteral("r"));
        return {QStringLiteral("select strftime('%Y-%m-%d',d.SendTime) as SendDate,"
                               "CASE r.SendType WHEN '1' THEN CASE WHEN ") +
                    untimed + QStringLiteral(" THEN ") + Quoted(RecordTexts::NormalSms) + QStringLiteral(" ELSE ") +
                    Quoted(RecordTexts::TimedSms) + QStringLiteral(" END WHEN '2' THEN CASE WHEN ") + untimed +
                    QStringLiteral(" THEN ") + Quoted(RecordTexts::VarSms) + QStringLiteral(" ELSE ") +
                    Quoted(RecordTexts::TimedVarSms) + QStringLiteral(" END WHEN '3' THEN ") +
                    Quoted(RecordTexts::SurveySms) +
                    QStringLiteral(" END as SendType,"
                                   "d.ID as ID,d.SendTime as SendTime,d.MobileNumber as MobileNumber,") +
                    RecipientState(Quoted(RecordTexts::Delivered), RecordTexts::Failed, RecordTexts::Unsent) +
                    QStringLiteral(" as Success,"
                                   "CASE WHEN ifnull(d.SmsNote,'')='' THEN r.SmsNote ELSE d.SmsNote END as SmsNote "
                                   "from SmsRecipientStates d join SmsRecords r on r.ID=d.RecordId "
                                   "where d.MobileNumber=? and r.UserId=? order by d.SendTime desc,d.ID desc"),
                {filter.number, m_userId}};
    }
    // No values are bound and no account filter applies: the table holds only the replies last
    // fetched.
    case TRecordsTab::Reply:
        // The sender of a reply is the customer; the receiving number is the account's access
        // number.
        return {QStringLiteral("select ID,Checked,FromNumber as MobileNumber,ToNumber as ServiceNumber,"
                               "strftime('%Y-%m-%d %H:%M:%S',ToTime) as SendTime,Note as SmsNote "
                               "from tmpQueryReply order by ToTime desc,ID"),
                {}};
    // Both variants compute FailCount as TotalCount-SendCount, without the split into unknown,
    // refused and unsent that kSendCounts makes.
    case TRecordsTab::Sum:
        if (filter.byYear)
            return {QStringLiteral("select strftime('%Y-%m',SendTime) as SendTime,SUM(TotalCount) as TotalCount,"
                                   "SUM(SendCount) as SendCount,SUM(TotalCount-SendCount) as FailCount "
                                   "from SmsRecords where strftime('%Y',SendTime)=? and UserId=? "
                                   "group by strftime('%Y-%m',SendTime) order by strftime('%Y-%m',SendTime) desc"),
                    {QString::number(filter.year), m_userId}};
        // The year is padded to four digits and the month to two so the key matches
        // strftime('%Y-%m'). For example, month 3 becomes "03"; an unpadded "3" would match no
        // row.
        return {QStringLiteral("select ") + kDayOfSend +
                    QStringLiteral(" as SendTime,SUM(TotalCount) as TotalCount,SUM(SendCount) as SendCount,"
                                   "SUM(TotalCount-SendCount) as FailCount from SmsRecords "
                                   "where strftime('%Y-%m',SendTime)=? and UserId=? group by ") +
                    kDayOfSend + QStringLiteral(" order by ") + kDayOfSend + QStringLiteral(" desc"),
                {QStringLiteral("%1-%2").arg(filter.year, 4, 10, QLatin1Char('0')).arg(filter.month, 2, 10,
                                                                                        QLatin1Char('0')),
                 m_userId}};
    }
    // Reached only for a value outside the enum; it returns an empty statement with no values.
    return {};
}

TBoundQuery TSmsRecordsStore::DetailsQuery(qint64 recordId, const QString &numberPart, bool timed,
                                           const QDateTime &now) const
{
    TBoundQuery q;
    // The row condition is built for the table each statement reads. Here it is the view
    // SmsRecipientStates with column RowState; DetailsCountQuery uses SmsRecordDetails with State.
    const TRecordRows rows = RowsOf(recordId, QStringLiteral("RowState"));
    QString success;
    if (timed) {
        success = RecipientState(QStringLiteral("CASE WHEN ?>r.TimerTime THEN ") + Quoted(RecordTexts::Delivered) +
                                     QStringLiteral(" ELSE ") + Quoted(RecordTexts::Submitted) + QStringLiteral(" END"),
                                 RecordTexts::SubmitFailed, RecordTexts::Unsubmitted);
        // `now` is bound first because its "?" sits in the select list, ahead of every "?" in the
        // from and where parts. It is compared with r.TimerTime as stored.
        q.values << DateTimeToText(now);
    } else {
        success = RecipientState(Quoted(RecordTexts::Delivered), RecordTexts::Failed, RecordTexts::Unsent);
    }
    // The customer's name comes from this account's customers only; a number kept twice
    // gives one of its names.
    q.sql = QStringLiteral("select d.ID as ID,d.RecordId as RecordId,d.SendTime as SendTime,") + success +
            QStringLiteral(" as Success,d.SmsCount as SmsCount,d.MobileNumber as MobileNumber,"
                           "r.TimerTime as TimerTime,c.Name as Name,"
                           "CASE WHEN ifnull(d.SmsNote,'')='' THEN r.SmsNote ELSE d.SmsNote END as Note "
                           "from SmsRecipientStates d join SmsRecords r on r.ID=d.RecordId "
                           "left outer join (select MobileNumber,Name from CustomerInfo where UserId=? "
                           "group by MobileNumber) c on c.MobileNumber=d.MobileNumber "
                           "where ") + rows.condition + QStringLiteral(" and r.UserId=?");
    // The values must follow the order of the "?" marks. The account goes first for the
    // CustomerInfo subquery, then the send's row values, then the account for r.UserId. The like
    // pattern, when there is one, comes last.
    q.values << m_userId << rows.values << m_userId;
    const QString part = numberPart.trimmed();
    // A part that is empty after trimming adds no filter, so every row of the send is listed.
    if (!part.isEmpty()) {
        q.sql += QStringLiteral(" and d.MobileNumber like ? escape '\\'");
        q.values << LikeContains(part);
    }
    q.sql += QStringLiteral(" order by d.ID");
    return q;
}

TRecordRows TSmsRecordsStore::RowsOf(qint64 recordId, const QString &stateColumn) const
{
    TRecordRows rows;
    // Should the record not be readable, the plain condition still gives the right rows.
    if (!RecordRowsOf(m_db, recordId, QStringLiteral("d"), stateColumn, rows))
        rows = {QStringLiteral("(d.RecordId=?)"), {recordId}};
    return rows;
}

TBoundQuery TSmsRecordsStore::DetailsCountQuery(qint64 recordId, const QString &numberPart) const
{
    const TRecordRows rows = RowsOf(recordId, QStringLiteral("State"));
    // The exists test limits the count to this account: another account's send counts 0. The
    // values are the send and account for that test, then the row values, then the optional like
    // pattern. The closing at the end completes the subquery after that filter.
    TBoundQuery q{QStringLiteral("select case when exists(select 1 from SmsRecords where ID=? and UserId=?) then "
                                 "(select count(*) from SmsRecordDetails d where ") +
                      rows.condition,
                  QVariantList{recordId, m_userId} + rows.values};
    const QString part = numberPart.trimmed();
    if (!part.isEmpty()) {
        q.sql += QStringLiteral(" and d.MobileNumber like ? escape '\\'");
        q.values << LikeContains(part);
    }
    q.sql += QStringLiteral(") else 0 end");
    return q;
}

TBoundQuery TSmsRecordsStore::ReportQuery()
{
    // Only the day of SumDate is shown. UnknownCount is selected, but ReportColumns gives it no
    // column.
    return {QStringLiteral("select ID,strftime('%Y-%m-%d',SumDate) as SumDate,TotalCount,SendCount,FailCount,"
                           "UnknownCount from tmpQueryReport order by ID"),
            {}};
}

QList<TMyColumnInfo> TSmsRecordsStore::Columns(TRecordsTab tab)
{
    switch (tab) {
    // Field names must equal the aliases RecordsQuery gives this tab. The Sent and Timed count
    // columns take their titles from the recipient-state texts.
    case TRecordsTab::Sent:
        return {{u"SendType"_s, S(RecordTexts::SendType), 60, true},
                {u"SendTime"_s, S(RecordTexts::SendTime), 130, true},
                {u"SendCount"_s, S(RecordTexts::Sent), 60, true},
                {u"UnknownCount"_s, S(RecordTexts::Unknown), 60, true},
                {u"RefusedCount"_s, S(RecordTexts::Failed), 60, true},
                {u"FailCount"_s, S(RecordTexts::Unsent), 60, true},
                {u"OptoutCount"_s, S(RecordTexts::OptoutLeftOut), 60, true},
                {u"SendState"_s, S(RecordTexts::State), 60, true},
                {u"SmsNote"_s, S(RecordTexts::SmsText), 300, true}};
    case TRecordsTab::Timed:
        return {{u"SendType"_s, S(RecordTexts::SendType), 60, true},
                {u"SendTime"_s, S(RecordTexts::SubmitTime), 130, true},
                {u"TimerTime"_s, S(RecordTexts::TimerTime), 130, true},
                {u"SendCount"_s, S(RecordTexts::Submitted), 60, true},
                {u"UnknownCount"_s, S(RecordTexts::Unknown), 60, true},
                {u"RefusedCount"_s, S(RecordTexts::SubmitFailed), 60, true},
                {u"FailCount"_s, S(RecordTexts::Unsubmitted), 60, true},
                {u"OptoutCount"_s, S(RecordTexts::OptoutLeftOut), 60, true},
                {u"SendState"_s, S(RecordTexts::State), 60, true},
                {u"SmsNote"_s, S(RecordTexts::SmsText), 300, true}};
    case TRecordsTab::Number:
        // SendDate is carried but hidden.
        return {{u"ID"_s, S(CommonTexts::Id), 60, true},
                {u"SendType"_s, S(RecordTexts::SendType), 60, true},
                {u"SendDate"_s, S(RecordTexts::SendDate), 60, false},
                {u"SendTime"_s, S(RecordTexts::SendTime), 130, true},
                {u"MobileNumber"_s, S(CustomerTexts::MobileField), 80, true},
                {u"Success"_s, S(RecordTexts::SendState), 60, true},
                {u"SmsNote"_s, S(RecordTexts::SmsText), 300, true}};
    case TRecordsTab::Reply:
        // Checked has an empty caption, so TRecordsExport leaves the tick column out of a
        // workbook.
        return {{u"Checked"_s, QString(), 60, true},
                {u"MobileNumber"_s, S(CustomerTexts::MobileField), 120, true},
                {u"ServiceNumber"_s, S(RecordTexts::ServiceNumber), 130, true},
                {u"SendTime"_s, S(RecordTexts::ReceiveTime), 160, true},
                {u"SmsNote"_s, S(RecordTexts::ReceivedText), 200, true}};
    case TRecordsTab::Sum:
        return {{u"SendTime"_s, S(RecordTexts::SendTime), 130, true},
                {u"TotalCount"_s, S(RecordTexts::TotalSum), 60, true},
                {u"SendCount"_s, S(RecordTexts::SentSum), 60, true},
                {u"FailCount"_s, S(RecordTexts::FailSum), 60, true}};
    }
    return {};
}

QList<TMyColumnInfo> TSmsRecordsStore::DetailColumns(bool timed)
{
    // TimerTime is always present but shown only when `timed` is true.
    return {{u"Success"_s, S(RecordTexts::SendState), 60, true},
            {u"SendTime"_s, S(timed ? RecordTexts::SubmitTime : RecordTexts::SendTime), 130, true},
            {u"TimerTime"_s, S(RecordTexts::TimerTime), 130, timed},
            {u"SmsCount"_s, S(RecordTexts::PartCount), 60, true},
            {u"Name"_s, S(CustomerTexts::NameField), 60, true},
            {u"MobileNumber"_s, S(CustomerTexts::MobileField), 100, true},
            {u"Note"_s, S(RecordTexts::SmsText), 300, true}};
}

QList<TMyColumnInfo> TSmsRecordsStore::ReportColumns()
{
    // SendCount and FailCount are carried but hidden; only the date and total are shown.
    return {{u"SumDate"_s, S(RecordTexts::SumDate), 160, true},
            {u"TotalCount"_s, S(RecordTexts::TotalCount), 160, true},
            {u"SendCount"_s, S(RecordTexts::SendCount), 100, false},
            {u"FailCount"_s, S(RecordTexts::FailCount), 100, false}};
}

// On success m_error is left as it was; only a failure overwrites it.
bool TSmsRecordsStore::Exec(const QString &sql, const QVariantList &values)
{
    Statement q(m_db, sql);
    if (!BindValues(q, values) || !q.exec()) {
        m_error = q.errorText();
        return false;
    }
    return true;
}

bool TSmsRecordsStore::DeleteRecord(qint64 id)
{
    m_error.clear();
    Transaction txn(m_db);
    if (!txn.active()) {
        m_error = m_db.errorText();
        return false;
    }
    {
        // Ownership is checked first because the detail and batch deletes below do not filter by
        // account. A send of another account therefore deletes nothing.
        Statement owner(m_db, QStringLiteral("select 1 from SmsRecords where ID=? and UserId=?"));
        if (!BindValues(owner, {id, m_userId}) || !owner.step()) {
            // An empty result with a statement still ok means the send is missing or belongs to
            // another account, not that a database error occurred.
            m_error = owner.ok() ? QStringLiteral("no such record") : owner.errorText();
            return false;
        }
    }
    TRecordRows rows;
    // An empty alias is passed because the delete statement below names SmsRecordDetails without
    // one.
    if (!RecordRowsOf(m_db, id, QString(), QStringLiteral("State"), rows)) {
        m_error = m_db.errorText();
        return false;
    }
    // Detail rows go first, then the batches, then the send itself. An early return leaves the
    // transaction uncommitted.
    if (!Exec(QStringLiteral("delete from SmsRecordDetails where ") + rows.condition, rows.values) ||
        !Exec(QStringLiteral("delete from SmsSendBatches where RecordId=?"), {id}) ||
        !Exec(QStringLiteral("delete from SmsRecords where ID=? and UserId=?"), {id, m_userId}))
        return false; // rolled back by the transaction
    if (!txn.commit()) {
        m_error = m_db.errorText();
        return false;
    }
    return true;
}

bool TSmsRecordsStore::SetReplyChecked(qint64 replyId, bool checked)
{
    // Checked is stored as the text '1' or '0', which is what CheckedReplyNumbers tests for.
    return Exec(QStringLiteral("update tmpQueryReply set Checked=? where ID=?"),
                {checked ? QStringLiteral("1") : QStringLiteral("0"), replyId});
}

bool TSmsRecordsStore::SetAllRepliesChecked(bool checked)
{
    return Exec(QStringLiteral("update tmpQueryReply set Checked=?"),
                {checked ? QStringLiteral("1") : QStringLiteral("0")});
}

QStringList TSmsRecordsStore::CheckedReplyNumbers()
{
    QStringList numbers;
    Statement q(m_db, QStringLiteral("select FromNumber from tmpQueryReply where Checked='1' order by ToTime desc,ID"));
    // The numbers read before a failure are still returned; m_error then holds the statement's
    // error.
    while (q.step())
        numbers << q.columnText(0);
    if (!q.ok())
        m_error = q.errorText();
    return numbers;
}

bool TSmsRecordsStore::ClearReplies()
{
    return Exec(QStringLiteral("delete from tmpQueryReply"), {});
}

bool TSmsRecordsStore::ReportTotals(TReportTotals &totals)
{
    // The totals are reset first, so a failure leaves zeros in them. ifnull makes an empty table
    // sum to 0 instead of NULL, so the single row exists unless the statement fails.
    totals = {};
    Statement q(m_db, QStringLiteral("select ifnull(SUM(TotalCount),0),ifnull(SUM(SendCount),0),"
                                     "ifnull(SUM(FailCount),0) from tmpQueryReport"));
    if (!q.step()) {
        m_error = q.errorText();
        return false;
    }
    totals.TotalCount = q.columnInt(0);
    totals.SendCount = q.columnInt(1);
    totals.FailCount = q.columnInt(2);
    return true;
}

QList<int> TSmsRecordsStore::Years(int currentYear)
{
    int first = currentYear;
    Statement q(m_db, QStringLiteral("select Min(SendTime) from SmsRecords where UserId=?"));
    if (BindValues(q, {m_userId}) && q.step() && !q.columnIsNull(0)) {
        bool ok = false;
        // The year is the first four characters of the earliest SendTime.
        const int year = q.columnText(0).left(4).toInt(&ok);
        // A damaged time must not produce thousands of entries or none at all.
        if (ok && year >= 1900 && year < currentYear)
            first = year;
    }
    QList<int> years;
    // The years run newest first. For example, currentYear Y with a first send three years earlier
    // gives Y, Y-1, Y-2, Y-3. A year at or after currentYear, or before 1900, leaves the list as
    // just Y.
    for (int y = currentYear; y >= first; --y)
        years << y;
    return years;
}
