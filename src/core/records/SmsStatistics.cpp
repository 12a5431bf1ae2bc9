/*
 * Turns an account's send records and unsubscribe list, and the gateway's report and reply rows,
 * into per-day or per-month counts for one period, and lays them out as a table that can be
 * written to an .xlsx workbook. A TStatPeriod maps each date to a bucket index (day minus one
 * within a month, month minus one within a year) and gives each bucket its key and caption. Each
 * query or summing function first sizes its buckets to the period's BucketCount, then adds every
 * row to its bucket and to the total. TStatisticsTable::Build takes these results, with the
 * gateway, reply and unsubscribe figures optional, and WriteXlsx writes the built header and rows.
 */
#include "core/records/SmsStatistics.h"

#include "core/app/DateText.h"
#include "core/db/Database.h"
#include "core/db/SendDaySums.h"
#include "core/office/XlsxWriter.h"
#include "core/records/RecordTexts.h"
#include "core/records/SendStates.h"

#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

// "yyyy-MM-dd" at the start of a stored time; an invalid date for anything else.
QDate LeadingDate(QStringView text)
{
    // Needs at least ten characters with dashes at 4 and 7, so "2026-03-05 10:00:00" gives
    // 2026-03-05, while "2026/03/05" or an empty time gives an invalid date, which BucketOf then
    // rejects.
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return {};
    bool okY = false, okM = false, okD = false;
    const int y = text.sliced(0, 4).toInt(&okY);
    const int m = text.sliced(5, 2).toInt(&okM);
    const int d = text.sliced(8, 2).toInt(&okD);
    // A date like 2026-02-30 is invalid in QDate too, so such rows fall outside every bucket.
    return okY && okM && okD ? QDate(y, m, d) : QDate();
}

template <typename TBucket>
void ResetBuckets(TBuckets<TBucket> &b, const TStatPeriod &period)
{
    // One zeroed bucket per day or month; an invalid period has BucketCount 0 and so gets an empty
    // list.
    b.buckets = QList<TBucket>(period.BucketCount());
    b.total = TBucket{};
}

QString Count(qint64 n)
{
    return QString::number(n);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Period

bool TStatPeriod::IsValid() const
{
    // Month 0 stands for the whole year; the year range keeps the four-digit bucket keys and the
    // QDate calls below in range.
    return year >= 1900 && year <= 9999 && month >= 0 && month <= 12;
}

int TStatPeriod::BucketCount() const
{
    if (!IsValid())
        return 0;
    // For example, 2024-02 gives 29 buckets and the year 2026 gives 12.
    return ByYear() ? 12 : QDate(year, month, 1).daysInMonth();
}

QDate TStatPeriod::FirstDay() const
{
    return IsValid() ? QDate(year, ByYear() ? 1 : month, 1) : QDate();
}

QDate TStatPeriod::LastDay() const
{
    if (!IsValid())
        return {};
    // The month's end comes from the first day's daysInMonth, so a leap February ends on the 29th.
    return ByYear() ? QDate(year, 12, 31) : QDate(year, month, FirstDay().daysInMonth());
}

int TStatPeriod::BucketOf(const QDate &date) const
{
    // Dates outside the period are out; in 2026-03, the date 2026-03-05 is bucket 4, and in the
    // year 2026 it is bucket 2.
    if (!date.isValid() || date < FirstDay() || date > LastDay())
        return -1;
    return ByYear() ? date.month() - 1 : date.day() - 1;
}

QString TStatPeriod::BucketKey(int bucket) const
{
    if (ByYear())
        return u"%1-%2"_s.arg(year, 4, 10, QLatin1Char('0')).arg(bucket + 1, 2, 10, QLatin1Char('0'));
    // The day is bucket + 1, so callers pass 0..BucketCount()-1.
    return DateToText(QDate(year, month, bucket + 1));
}

QString TStatPeriod::BucketCaption(int bucket) const
{
    const QString n = QString::number(bucket + 1);
    return ByYear() ? QString(n + S(RecordTexts::Month)) : n;
}

QString TStatPeriod::Title() const
{
    const QString y = QString::number(year) + S(RecordTexts::Year);
    return ByYear() ? y : QString(y + QString::number(month) + S(RecordTexts::Month));
}

std::optional<TStatPeriod> TStatPeriod::FromText(const QString &text)
{
    TStatPeriod p;
    // Four characters are read as a bare year with month 0, so "2026" is the whole year, while
    // "0999" fails IsValid.
    if (text.size() == 4) {
        bool ok = false;
        p.year = text.toInt(&ok);
        if (ok && p.IsValid())
            return p;
        return std::nullopt;
    }
    const QDate date = QDate::fromString(text, u"yyyy-MM"_s);
    // Anything else must be exactly seven characters and parse as yyyy-MM, which refuses
    // "2026-03-05" as well as shorter forms.
    if (text.size() != 7 || !date.isValid())
        return std::nullopt;
    p.year = date.year();
    p.month = date.month();
    return p.IsValid() ? std::optional<TStatPeriod>(p) : std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Buckets

std::optional<double> TDeliveryBucket::Rate() const
{
    // Without a total there is no rate, so an empty day shows a blank cell instead of dividing by
    // zero; 45 delivered of 50 gives 90.0.
    if (Total <= 0)
        return std::nullopt;
    return 100.0 * double(Delivered) / double(Total);
}

template <typename TBucket>
bool TBuckets<TBucket>::IsEmpty() const
{
    // Send buckets sum their four counts. Delivery buckets check each count, because Total comes
    // from the report on its own and is not the sum of the others.
    if constexpr (std::is_same_v<TBucket, TSendBucket>)
        return total.Total() == 0;
    else
        return total.Total == 0 && total.Delivered == 0 && total.Failed == 0 && total.Unknown == 0;
}

// Explicit instantiations, because IsEmpty is defined here and both statistics types must link
// against it.
template struct TBuckets<TSendBucket>;
template struct TBuckets<TDeliveryBucket>;

// ---------------------------------------------------------------------------------------------
// Queries

namespace {

/// Binds the account (1) and the period's first day and the day after its last (2, 3) of a
/// per-account statistics statement; the statement's error text when that fails.
bool BindUserAndPeriod(Statement &q, qint64 userId, const TStatPeriod &period, QString *error)
{
    // The upper bound is exclusive, the day after LastDay, so times later in the day on the last
    // day still compare below it.
    const QDate end = period.LastDay().addDays(1);
    if (q.bind(1, userId) && q.bind(2, DateToText(period.FirstDay())) && q.bind(3, DateToText(end)))
        return true;
    if (error)
        *error = q.errorText();
    return false;
}

} // namespace

bool QuerySendStatistics(Database &db, qint64 userId, const TStatPeriod &period, TSendStatistics &out,
                         QString *error)
{
    // The buckets are reset before the validity check, so even a refused period leaves out sized
    // and zeroed.
    ResetBuckets(out, period);
    if (!period.IsValid()) {
        if (error)
            *error = u"invalid period"_s;
        return false;
    }
    // One statement of three parts, each giving (day, state, units) with the states of the
    // journal (0 not submitted, 1 result unknown, 2 accepted, 3 refused):
    // - sends kept per batch: their batches on the day each was submitted (a few rows per send),
    // - and the rest of each such send, never submitted, on the day the send began; recipients
    //   a later send took over count there, not here;
    // - sends kept per recipient (older files): their sums per day and state, a few rows per
    //   send. A file whose sums are not made yet (they are made behind the progress window
    //   after the upgrade) is summed from the covering index on (RecordId, SendTime, State,
    //   Success, SmsCount) in index order instead, so the grouping needs no sorting and the
    //   table rows are never read (CROSS JOIN keeps the sends driving the join). Rows from
    //   before the journal have no State: Success 1 is sent, anything else refused.
    const QString perRecipient =
        db.hasTable(QString::fromUtf16(SendDaySums::kTable))
            ? u"select s.SendDay,s.State,s.Units from SmsRecords r cross join SmsRecordDaySums s on s.RecordId=r.ID "
              "where r.UserId=?1 and s.SendDay>=?2 and s.SendDay<?3"_s
            : u"select d.SendTime,coalesce(d.State,CASE WHEN d.Success=1 THEN 2 ELSE 3 END),sum(d.SmsCount) "
              "from SmsRecords r cross join SmsRecordDetails d on d.RecordId=r.ID "
              "where r.UserId=?1 and d.SendTime>=?2 and d.SendTime<?3 "
              "group by r.ID,d.SendTime,d.State,d.Success"_s;
    // The parameters are numbered ?1..?3, so every part of the union reuses the same three
    // bindings.
    Statement q(db, u"select b.SendTime,b.State,sum(b.Units) from SmsRecords r "
                    "cross join SmsSendBatches b on b.RecordId=r.ID "
                    "where r.UserId=?1 and b.SendTime>=?2 and b.SendTime<?3 group by b.SendTime,b.State "
                    "union all "
                    "select SendTime,0,TotalCount-coalesce(SendCount,0)-coalesce(UnknownCount,0)-"
                    "coalesce(FailedCount,0)-coalesce(ResentCount,0) from SmsRecords "
                    "where UserId=?1 and BatchJournal=1 and SendTime>=?2 and SendTime<?3 "
                    "union all "_s +
                        perRecipient);
    if (!BindUserAndPeriod(q, userId, period, error))
        return false;
    while (q.step()) {
        // Rows with an unreadable day or a day outside the period get bucket -1. The second part's
        // remainder is zero or below when every recipient was already counted; both cases are
        // skipped.
        const int bucket = period.BucketOf(LeadingDate(q.columnText(0)));
        const qint64 units = q.columnInt(2);
        if (bucket < 0 || units <= 0)
            continue;
        // A pointer to the member to add to, so the same two additions below update both the
        // bucket and the total.
        qint64 TSendBucket::*field = nullptr;
        switch (TRecipientState(q.columnInt(1))) {
        case TRecipientState::NotSubmitted:
            field = &TSendBucket::Unsent;
            break;
        case TRecipientState::Unknown:
            field = &TSendBucket::Unknown;
            break;
        case TRecipientState::Accepted:
            field = &TSendBucket::Sent;
            break;
        case TRecipientState::Refused:
            field = &TSendBucket::Failed;
            break;
        // Rows in these states are not counted in any column.
        case TRecipientState::InBatch:
        case TRecipientState::Resent:
            break;
        }
        if (!field)
            continue;
        out.buckets[bucket].*field += units;
        out.total.*field += units;
    }
    if (!q.ok()) {
        if (error)
            *error = q.errorText();
        // After a failing step the partial sums are dropped, so out is left empty.
        ResetBuckets(out, period);
        return false;
    }
    return true;
}

TDeliveryStatistics DeliveryStatistics(const QList<TQueryReportRow> &rows, const TStatPeriod &period)
{
    TDeliveryStatistics out;
    ResetBuckets(out, period);
    for (const TQueryReportRow &row : rows) {
        const int bucket = period.BucketOf(LeadingDate(row.SumDate));
        if (bucket < 0)
            continue;
        // Each report row goes into its bucket and into the total by the same four additions.
        for (TDeliveryBucket *b : {&out.buckets[bucket], &out.total}) {
            b->Total += row.TotalCount;
            b->Delivered += row.SendCount;
            b->Failed += row.FailCount;
            b->Unknown += row.UnknownCount;
        }
    }
    return out;
}

bool QueryOptoutStatistics(Database &db, qint64 userId, const TStatPeriod &period, TOptoutStatistics &out,
                           QString *error)
{
    out = TOptoutStatistics();
    // Sized like the other statistics, with zero buckets for an invalid period.
    out.buckets = QList<qint64>(period.IsValid() ? period.BucketCount() : 0, 0);
    if (!period.IsValid()) {
        if (error)
            *error = u"invalid period"_s;
        return false;
    }
    // Grouping by the first ten characters of the time gives one row per day; for a year period,
    // BucketOf folds each day into its month.
    Statement q(db, u"select substr(OptoutTime,1,10),count(*) from OptoutList "
                    "where UserId=? and OptoutTime>=? and OptoutTime<? group by 1"_s);
    if (!BindUserAndPeriod(q, userId, period, error))
        return false;
    while (q.step()) {
        const int bucket = period.BucketOf(LeadingDate(q.columnText(0)));
        if (bucket < 0)
            continue;
        // The counts are added rather than assigned, because a month bucket receives many days.
        out.buckets[bucket] += q.columnInt(1);
        out.total += q.columnInt(1);
    }
    if (!q.ok()) {
        if (error)
            *error = q.errorText();
        out.buckets.fill(0);
        out.total = 0;
        return false;
    }
    return true;
}

TReplyStatistics ReplyStatistics(const QList<TQueryReplyRow> &rows, const TStatPeriod &period)
{
    TReplyStatistics out;
    out.buckets = QList<qint64>(period.BucketCount(), 0);
    for (const TQueryReplyRow &row : rows) {
        const QDate date = LeadingDate(row.ToTime);
        // A reply with no readable time counts in undated and in total but in no bucket. A dated
        // reply outside the period counts nowhere.
        if (!date.isValid()) {
            ++out.undated;
            ++out.total;
            continue;
        }
        const int bucket = period.BucketOf(date);
        if (bucket >= 0) {
            ++out.buckets[bucket];
            ++out.total;
        }
    }
    return out;
}

bool HasSendRecords(Database &db, qint64 userId)
{
    Statement q(db, u"select 1 from SmsRecords where UserId=? limit 1"_s);
    // True only when the bind works and a row comes back, so a failing statement also gives false.
    return q.bind(1, userId) && q.step();
}

QList<int> StatisticsYears(Database &db, qint64 userId, int currentYear)
{
    // Starting at currentYear keeps that year in the list even with no records.
    int first = currentYear;
    // Each source separately, so a table an older file lacks does not hide the others.
    // Times before 1900 are damaged: they neither stretch the list nor hide the good ones.
    for (const QString &sql : {u"select min(SendTime) from SmsRecords where UserId=? and SendTime>='1900-01-01'"_s,
                               u"select min(OptoutTime) from OptoutList where UserId=? and OptoutTime>='1900-01-01'"_s}) {
        Statement q(db, sql);
        // A missing table, a failed bind, or a null min() from no rows leaves first unchanged.
        if (!q.bind(1, userId) || !q.step() || q.columnIsNull(0))
            continue;
        bool ok = false;
        // The year comes from the first four characters of the earliest time. For currentYear
        // 2026, "2019-07-01 ..." lowers first to 2019, and the list runs 2026 down to 2019.
        const int year = q.columnText(0).left(4).toInt(&ok);
        if (ok && year >= 1900 && year < first)
            first = year;
    }
    QList<int> years;
    for (int y = currentYear; y >= first; --y)
        years << y;
    return years;
}

TCountScale CountScale(qint64 top, int maxSteps)
{
    // Clamped to at least 1, so an empty chart still gets one step of 1.
    top = qMax<qint64>(top, 1);
    maxSteps = qMax(maxSteps, 1);
    // Tries steps 1, 2, 5, 10, 20, 50 and so on, and returns the first that reaches top within
    // maxSteps. With top 37 and maxSteps 5, step 5 needs 8 steps and step 10 needs 4, so the
    // result is {10, 4} with Max 40.
    for (qint64 magnitude = 1;; magnitude *= 10) {
        for (const qint64 m : {1, 2, 5}) {
            const qint64 step = m * magnitude;
            // Ceiling division: the number of steps needed to reach at least top.
            const qint64 steps = (top + step - 1) / step;
            if (steps <= maxSteps)
                return {step, int(steps)};
        }
    }
}

qint64 FindLocalUserId(Database &db, const QString &account)
{
    Statement q(db, u"select ID from SysUserInfo where UserName=?"_s);
    // 0 when the name is not found or the statement fails.
    return q.bind(1, account) && q.step() ? q.columnInt(0) : 0;
}

// ---------------------------------------------------------------------------------------------
// Table

TStatisticsTable TStatisticsTable::Build(const TStatPeriod &period, const TSendStatistics &sends,
                                         const TDeliveryStatistics *delivery, const TReplyStatistics *replies,
                                         const TOptoutStatistics *optouts)
{
    TStatisticsTable t;
    // The column order here must match the order in which row appends its cells.
    t.header = {S(period.ByYear() ? RecordTexts::MonthColumn : CommonTexts::Date),
                S(RecordTexts::Delivered),
                S(RecordTexts::Failed),
                S(RecordTexts::Unknown),
                S(RecordTexts::Unsent),
                u"网关发送总量"_s,
                u"网关成功数"_s,
                u"网关失败数"_s,
                u"网关未知数"_s,
                S(RecordTexts::SuccessRate),
                S(RecordTexts::ReplyCount)};
    if (optouts)
        t.header << S(RecordTexts::OptoutCount);
    // Each call of row advances bucket, so after the BucketCount day rows it equals BucketCount
    // and the total row takes optouts->total.
    int bucket = 0; // the row being built; the total row comes last
    auto row = [&](const QString &key, const TSendBucket &s, const TDeliveryBucket *d, const qint64 *r) {
        QStringList cells{key, Count(s.Sent), Count(s.Failed), Count(s.Unknown), Count(s.Unsent)};
        if (d) {
            const std::optional<double> rate = d->Rate();
            cells << Count(d->Total) << Count(d->Delivered) << Count(d->Failed) << Count(d->Unknown)
                  << (rate ? QString(QString::number(*rate, 'f', 1) + u'%') : QString());
        } else {
            // Five empty cells keep the reply and unsubscribe columns under their headers when
            // there is no report.
            cells << QString() << QString() << QString() << QString() << QString();
        }
        cells << (r ? Count(*r) : QString());
        if (optouts) {
            // value() gives 0 for an index past the end of a shorter bucket list.
            cells << Count(bucket < period.BucketCount() ? optouts->buckets.value(bucket) : optouts->total);
            ++bucket;
        }
        t.rows.append(cells);
    };
    for (int i = 0; i < period.BucketCount(); ++i) {
        // A send list shorter than the period gives zero rows here instead of reading past its
        // end.
        const TSendBucket s = i < sends.buckets.size() ? sends.buckets.at(i) : TSendBucket{};
        const TDeliveryBucket *d = delivery && i < delivery->buckets.size() ? &delivery->buckets.at(i) : nullptr;
        const qint64 *r = replies && i < replies->buckets.size() ? &replies->buckets.at(i) : nullptr;
        row(period.BucketKey(i), s, d, r);
    }
    // The total row, built from the totals of each source.
    row(u"合计"_s, sends.total, delivery ? &delivery->total : nullptr, replies ? &replies->total : nullptr);
    return t;
}

bool TStatisticsTable::WriteXlsx(const QString &path, QString *error) const
{
    TXlsxWriter writer;
    // Every failure copies the writer's last error and discards the unfinished workbook.
    auto fail = [&] {
        if (error)
            *error = writer.LastError();
        writer.Discard();
        return false;
    };
    if (!writer.Open(path) || writer.AddSheet(S(RecordTexts::Statistics)).isEmpty())
        return fail();
    for (int c = 0; c < header.size(); ++c) {
        if (!writer.WriteText(0, c, header.at(c)))
            return fail();
    }
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows.at(r);
        for (int c = 0; c < cells.size(); ++c) {
            const QString &cell = cells.at(c);
            bool isNumber = false;
            // Column 0 is the key and always stays text. Other cells that read as whole numbers
            // are written as numbers, while blanks and rates such as "90.0%" fail toLongLong and
            // stay text.
            const qint64 n = c > 0 ? cell.toLongLong(&isNumber) : 0;
            // Data starts at sheet row 1 because row 0 holds the header.
            const bool ok = isNumber ? writer.WriteNumber(r + 1, c, double(n)) : writer.WriteText(r + 1, c, cell);
            if (!ok)
                return fail();
        }
    }
    if (!writer.Close())
        return fail();
    return true;
}
