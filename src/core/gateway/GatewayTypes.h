#pragma once

#include <QList>
#include <QString>

/// One gateway product, exactly as the balance answer gives it.
struct TSmsProductInfo
{
    QString ID;      ///< sent back as `product` with every submission
    QString Balance; ///< remaining messages, a decimal number as text
    QString Name;    ///< display name
};

/// One sub-account of an agent account.
struct TSubAccountInfo
{
    QString subAccount;
    QString trueName;
    QString extno;
    QString signature;
};

/// One product held by a sub-account.
struct TSubAccountProductInfo
{
    QString subAccount;
    QString productId;
    QString sendNum;
    QString productName;
};

/// One day of the account's send statistics (row of tmpQueryReport).
struct TQueryReportRow
{
    QString SumDate; ///< "yyyy-MM-dd", cut by position from the gateway's "yyyyMMdd"
    qint64 TotalCount = 0;
    qint64 SendCount = 0;
    qint64 FailCount = 0;
    qint64 UnknownCount = 0;
};

/// One reply received by the gateway (row of tmpQueryReply).
struct TQueryReplyRow
{
    QString FromNumber; ///< the sender: the customer's mobile number
    QString ToNumber;   ///< the receiving number: the account's access number
    QString ToTime; ///< "yyyy-MM-dd HH:mm:ss", or empty when the gateway's time was not 14 characters
    QString Note;
};

/// One day of a sub-account's send statistics (row of tmpQueryAgentReport).
struct TQueryAgentReportRow
{
    QString SumDate;
    QString SubAccount;
    qint64 TotalCount = 0;
    qint64 SendCount = 0;
    qint64 FailCount = 0;
    qint64 UnknownCount = 0;
};

/// The rows read from a listing answer, and how many of its data lines could not be read.
template <typename TRow>
struct TParsedLines
{
    QList<TRow> rows;
    int skipped = 0;
    QString firstSkipped; ///< the first line that was skipped, for the log
};
using TReportLines = TParsedLines<TQueryReportRow>;
using TReplyLines = TParsedLines<TQueryReplyRow>;
using TAgentReportLines = TParsedLines<TQueryAgentReportRow>;

/// What became of one submission.
enum class TSubmitOutcome
{
    Accepted, ///< the gateway answered status 0
    Refused,  ///< a status line with a refusing status, a 4xx, or the request never reached the gateway
    Unknown,  ///< the request went out and no answer says what became of it (time-out, dropped
              ///< connection, 5xx, an empty, cut-off or unreadable answer)
};
