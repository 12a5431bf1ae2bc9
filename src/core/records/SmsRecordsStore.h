#pragma once

#include "core/db/RecordRows.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Database;
class Statement;

/// A statement of the records views and the values for its "?" marks, in order.
struct TBoundQuery final
{
    QString sql;
    QVariantList values;
};

/// One column of a records list: the query's field, its title, its width in pixels and
/// whether it is shown.
struct TMyColumnInfo final
{
    QString FieldName;
    QString Caption;
    int Width = 0;
    bool Visible = true;
};

/// The five views of the records page.
enum class TRecordsTab
{
    Sent = 0,   ///< sends that were not timed
    Timed = 1,  ///< timed sends
    Number = 2, ///< every detail row sent to one number
    Reply = 3,  ///< replies last fetched from the gateway (tmpQueryReply)
    Sum = 4,    ///< sums per day of a month or per month of a year
};

/// What the records views filter on.
struct TRecordsFilter final
{
    QDate startDate;  ///< Sent, Timed: first day of sending
    QDate endDate;    ///< Sent, Timed: last day of sending (inclusive)
    QString number;   ///< Number: matched exactly
    bool byYear = false; ///< Sum: per month of `year` instead of per day of `year`-`month`
    int year = 0;
    int month = 1; ///< 1..12
};

/// Sums of the bill list (tmpQueryReport).
struct TReportTotals final
{
    qint64 TotalCount = 0;
    qint64 SendCount = 0;
    qint64 FailCount = 0;
};

/// The send history of one account as the records page and the bill query show it: the
/// statements of each view, the detail rows of one send, deleting a send, ticking replies.
/// Every value is bound; every view of the persistent tables is limited to the account
/// `userId`. A send counts as timed when its TimerTime is neither empty (or NULL) nor on the
/// zero date 1899-12-30, so each send is listed on exactly one of the Sent and Timed views.
class TSmsRecordsStore final
{
public:
    TSmsRecordsStore(Database &db, qint64 userId);

    /// The statement of `tab`. The rows carry every field of the tab's column set; Sent and
    /// Timed also carry ID and SendTypeA (the raw type "1", "2" or "3"), Reply carries ID.
    TBoundQuery RecordsQuery(TRecordsTab tab, const TRecordsFilter &filter) const;
    /// The detail rows of send `recordId` of this account, in the order they were stored,
    /// optionally only those whose number contains `numberPart` (taken literally). A row
    /// without its own text shows the send's text. `Success` is the status text: for a timed
    /// send "已提交" until `now` has passed the send's timed moment, then "发送成功", and
    /// "提交失败" for a failed row; otherwise "发送成功" / "发送失败".
    TBoundQuery DetailsQuery(qint64 recordId, const QString &numberPart, bool timed, const QDateTime &now) const;
    /// Counts the rows of DetailsQuery(recordId, numberPart, ...) from the index of a send's
    /// rows alone (the names and texts it joins in add fields, never rows), so a send of a
    /// million recipients is counted without reading each row.
    TBoundQuery DetailsCountQuery(qint64 recordId, const QString &numberPart) const;
    /// The bill rows in the gateway's order.
    static TBoundQuery ReportQuery();

    static QList<TMyColumnInfo> Columns(TRecordsTab tab);
    /// The detail list's columns; the timed moment is shown only for a timed send, and the
    /// time column is titled "提交时间" there.
    static QList<TMyColumnInfo> DetailColumns(bool timed);
    static QList<TMyColumnInfo> ReportColumns();

    /// Deletes send `id` of this account with its detail rows, in one transaction. False
    /// (nothing deleted) on error or when the send is not this account's.
    bool DeleteRecord(qint64 id);
    /// Ticks or unticks one reply, or all replies.
    bool SetReplyChecked(qint64 replyId, bool checked);
    bool SetAllRepliesChecked(bool checked);
    /// The senders of the ticked replies in list order, duplicates kept.
    QStringList CheckedReplyNumbers();
    /// Empties tmpQueryReply (the replies belong to the account that fetched them).
    bool ClearReplies();
    /// Sums over tmpQueryReport; false on error.
    bool ReportTotals(TReportTotals &totals);

    /// The years of the sums view: `currentYear` down to the year of this account's first
    /// send (just `currentYear` without sends or when that year is not plausible).
    QList<int> Years(int currentYear);

    QString LastError() const { return m_error; }

private:
    bool Exec(const QString &sql, const QVariantList &values);
    /// The condition for one send's rows under alias "d" (see RecordRowsOf).
    TRecordRows RowsOf(qint64 recordId, const QString &stateColumn) const;

    Database &m_db;
    qint64 m_userId;
    QString m_error;
};
