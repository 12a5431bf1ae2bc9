/*
 * Gathers one period's figures from two sources and prints them as one table: sends and
 * unsubscribes from the local database, and the delivery report and replies from the gateway.
 * Every failure adds a text to `errors` but stops nothing, so the table is always built from
 * whatever was obtained. TStatisticsTable::Build receives each missing part as a null pointer.
 * Output is tab-separated lines or one JSON object. ReportError runs only after printing, and a
 * missing gateway part takes precedence over a database failure for the error code.
 */
#include "StatsCommand.h"

#include "CliOutput.h"

#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"
#include "core/records/RecordTexts.h"
#include "core/util/Texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// The JSON names of the table's columns, in its order.
const QStringList kKeys{u"date"_s,           u"sent"_s,         u"failed"_s,         u"unknown"_s,
                        u"unsent"_s,         u"gatewayTotal"_s, u"gatewaySuccess"_s, u"gatewayFailed"_s,
                        u"gatewayUnknown"_s, u"rate"_s,         u"replies"_s,        u"optouts"_s};

// Said on stderr (and in the JSON "error") when the gateway's columns are missing.
constexpr char16_t kGatewayPartMissing[] = u"未能取得网关的统计（状态报告、送达率、回复），以上只有本机记录的数字";

// The first cell (the date) stays text, an empty cell becomes null, and a cell ending in '%'
// becomes a number without the sign ("97.5%" gives 97.5). Any other cell goes through toLongLong,
// which yields 0 for text that is not a number. Cells beyond the twelve keys are dropped.
QJsonObject RowObject(const QStringList &cells)
{
    QJsonObject o;
    for (int c = 0; c < cells.size() && c < kKeys.size(); ++c) {
        const QString &cell = cells.at(c);
        if (c == 0)
            o.insert(kKeys.at(c), cell);
        else if (cell.isEmpty())
            o.insert(kKeys.at(c), QJsonValue::Null);
        else if (cell.endsWith(u'%'))
            o.insert(kKeys.at(c), cell.chopped(1).toDouble());
        else
            o.insert(kKeys.at(c), cell.toLongLong());
    }
    return o;
}

} // namespace

int RunStatsCommand(TDataModule1 *dm, TSmsInterface *sms, const QString &account, const TStatPeriod &period, bool json,
                    const QString &signInError)
{
    QStringList errors;
    TSendStatistics sends;
    // One zeroed bucket per day or month, so the table has every row even when no database or no
    // local user supplies sends.
    sends.buckets = QList<TSendBucket>(period.BucketCount());
    // The numbers that went on the unsubscribe list, when there is a local database.
    std::optional<TOptoutStatistics> optouts;
    if (dm) {
        // A user id of 0 or less means the account never sent from this database: neither query
        // runs and no error is recorded.
        const qint64 userId = FindLocalUserId(dm->Db(), account);
        QString error;
        if (userId > 0 && !QuerySendStatistics(dm->Db(), userId, period, sends, &error))
            errors << S(CommonTexts::DbError) + error;
        // Set up whenever a database exists, even without a user, so the unsubscribe column shows
        // zeros rather than being absent.
        optouts.emplace();
        optouts->buckets = QList<qint64>(period.BucketCount(), 0);
        if (userId > 0 && !QueryOptoutStatistics(dm->Db(), userId, period, *optouts, &error))
            errors << S(CommonTexts::DbError) + error;
    }

    std::optional<TDeliveryStatistics> delivery;
    std::optional<TReplyStatistics> replies;
    if (sms) {
        TReportLines reportRows;
        // The report and reply queries run independently: a failed report still lets the replies
        // be fetched.
        const QString reportError = sms->QueryReport(period.FirstDay(), period.LastDay(), reportRows);
        if (reportError.isEmpty())
            delivery = DeliveryStatistics(reportRows.rows, period);
        else
            errors << S(RecordTexts::ReportFailed) + reportError;

        TReplyLines replyRows;
        const QString replyError = sms->QueryReply(period.FirstDay(), period.LastDay(), replyRows);
        if (replyError.isEmpty())
            replies = ReplyStatistics(replyRows.rows, period);
        else
            errors << S(RecordTexts::ReplyFailed) + replyError;
    } else {
        errors << signInError;
    }
    // Decides which error code both the JSON "error" and the exit report use.
    const bool gatewayMissing = !delivery || !replies;

    const TStatisticsTable table = TStatisticsTable::Build(
        period, sends, delivery ? &*delivery : nullptr, replies ? &*replies : nullptr, optouts ? &*optouts : nullptr);
    if (json) {
        QJsonArray rows;
        // The table's last row holds the totals, so the loop stops before it: with 3 rows, rows 0
        // and 1 go to "rows" and row 2 becomes "totals".
        for (int r = 0; r + 1 < table.rows.size(); ++r)
            rows.append(RowObject(table.rows.at(r)));
        QJsonObject total = RowObject(table.rows.constLast());
        total.remove(u"date"_s);
        // A year period is named by its number; a month period by the first seven characters of
        // its first bucket's key.
        QJsonObject doc{{u"period"_s, period.ByYear() ? QString::number(period.year) : period.BucketKey(0).left(7)},
                        {u"rows"_s, rows},
                        {u"totals"_s, total}};
        if (replies)
            doc.insert(u"undatedReplies"_s, replies->undated);
        // The figures that could be had, and in the same document what is missing.
        if (gatewayMissing)
            doc.insert(u"error"_s, ErrorObject(S(CliError::Gateway), S(kGatewayPartMissing), errors));
        else if (!errors.isEmpty())
            doc.insert(u"error"_s, ErrorObject(S(CliError::Database), errors.join(u'\n')));
        PrintJson(doc);
    } else {
        Out() << table.header.join(u'\t') << '\n';
        for (const QStringList &row : table.rows)
            Out() << row.join(u'\t') << '\n';
        Out().flush();
    }
    // The table is already printed; this only chooses the exit status and what stderr says.
    if (errors.isEmpty())
        return CliExit::Ok;
    return gatewayMissing ? ReportError(CliExit::Failure, S(CliError::Gateway), S(kGatewayPartMissing), errors)
                          : ReportError(CliExit::Failure, S(CliError::Database), errors.join(u'\n'));
}
