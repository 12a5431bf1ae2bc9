#pragma once

#include "core/gateway/GatewayTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

/// The period of the statistics: the days of one month, or the months of one year.
struct TStatPeriod final
{
    int year = 0;
    int month = 0; ///< 1..12 for the days of a month; 0 for the months of the year

    bool ByYear() const { return month == 0; }
    bool IsValid() const;
    /// Days of the month, or 12.
    int BucketCount() const;
    QDate FirstDay() const;
    QDate LastDay() const;
    /// The bucket of `date`, -1 when it lies outside the period.
    int BucketOf(const QDate &date) const;
    /// "2026-03-05" for a day, "2026-03" for a month.
    QString BucketKey(int bucket) const;
    /// The short axis caption: "5" for a day, "3月" for a month.
    QString BucketCaption(int bucket) const;
    /// "2026年3月" or "2026年".
    QString Title() const;
    /// "yyyy-MM" (a month) or "yyyy" (a year); nullopt for anything else.
    static std::optional<TStatPeriod> FromText(const QString &text);
};

/// Units of one day or month of the account's own send records, as the send journal has them:
/// sent when the gateway accepted the batch, failed when it refused it, unknown when the batch
/// was submitted but no answer was recorded (on the day the batch was submitted), and not sent
/// when it was never submitted because the send stopped earlier (on the day the send began).
/// Recipients a later send took over count with that send only.
struct TSendBucket final
{
    qint64 Sent = 0;
    qint64 Failed = 0;
    qint64 Unknown = 0;
    qint64 Unsent = 0;
    qint64 Total() const { return Sent + Failed + Unknown + Unsent; }
};

/// One day or month of the gateway's report.
struct TDeliveryBucket final
{
    qint64 Total = 0;
    qint64 Delivered = 0;
    qint64 Failed = 0;
    qint64 Unknown = 0;
    /// Delivered / Total in percent; nullopt without a total.
    std::optional<double> Rate() const;
};

template <typename TBucket>
struct TBuckets final
{
    QList<TBucket> buckets; ///< one per day or month of the period, in order
    TBucket total;
    bool IsEmpty() const;
};

using TSendStatistics = TBuckets<TSendBucket>;
using TDeliveryStatistics = TBuckets<TDeliveryBucket>;

struct TReplyStatistics final
{
    QList<qint64> buckets;
    qint64 total = 0;   ///< replies of the period plus the undated ones
    qint64 undated = 0; ///< replies whose time the gateway gave in no usable form
};

/// Numbers put on the unsubscribe list per day (or month) of their time.
struct TOptoutStatistics final
{
    QList<qint64> buckets;
    qint64 total = 0;
};

/// Units per day (or month) of the sends of account `userId`: from the batches of sends that
/// keep their state per batch, and from the per-day sums of older sends (SendDaySums). One
/// statement that reads a few rows per send, so a year of a million recipients is summed
/// without reading the recipients.
/// False with `error` set when the database fails; `out` is then empty.
bool QuerySendStatistics(Database &db, qint64 userId, const TStatPeriod &period, TSendStatistics &out,
                         QString *error = nullptr);

/// Numbers that went on the unsubscribe list of account `userId` per day (or month) of the
/// period. False with `error` set when the database fails; `out` then holds zeros.
bool QueryOptoutStatistics(Database &db, qint64 userId, const TStatPeriod &period, TOptoutStatistics &out,
                           QString *error = nullptr);

/// The gateway's daily report rows summed per day (or month); rows outside the period or without
/// a readable date are left out, several rows of one day are added.
TDeliveryStatistics DeliveryStatistics(const QList<TQueryReportRow> &rows, const TStatPeriod &period);

/// Replies per day (or month) of their time.
TReplyStatistics ReplyStatistics(const QList<TQueryReplyRow> &rows, const TStatPeriod &period);

/// The figures of one period as a table: one row per day or month and a last row "合计". The
/// gateway's columns are empty when its report is not available, the reply column when the
/// replies are not. With `optouts`, a last column counts the numbers that unsubscribed.
struct TStatisticsTable final
{
    QStringList header;
    QList<QStringList> rows;

    static TStatisticsTable Build(const TStatPeriod &period, const TSendStatistics &sends,
                                  const TDeliveryStatistics *delivery, const TReplyStatistics *replies,
                                  const TOptoutStatistics *optouts = nullptr);
    /// Writes the table to an .xlsx workbook (counts as numbers); the target is replaced only on
    /// success. False with `error` set otherwise.
    bool WriteXlsx(const QString &path, QString *error = nullptr) const;
};

/// The years the statistics offer for account `userId`, newest first: from the earliest year
/// with a send or an unsubscribed number (replies answer sends, so they fall in these years too)
/// to `currentYear`, which is always there.
QList<int> StatisticsYears(Database &db, qint64 userId, int currentYear);

/// The steps of a count axis: whole numbers only, so no two labels read the same.
struct TCountScale final
{
    qint64 step = 1;
    int steps = 1;
    qint64 Max() const { return step * steps; }
};

/// A scale from 0 that reaches `top` in at most `maxSteps` steps of 1, 2 or 5 times a power of
/// ten (1 for an empty chart).
TCountScale CountScale(qint64 top, int maxSteps = 5);

/// Whether account `userId` has any send record at all.
bool HasSendRecords(Database &db, qint64 userId);

/// The local id of the account named `account` on this computer; 0 when it never signed in here.
qint64 FindLocalUserId(Database &db, const QString &account);
