#pragma once

#include "gateway/GatewayTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;

/// The rules of the sub-account dialogs that do not depend on a window: the extension code
/// proposed for a new sub-account, the forms of the values sent to the gateway, and the
/// agent report read back from its temporary table.
class TSubAccountRules final
{
public:
    TSubAccountRules() = delete;

    /// The extension code proposed for a new sub-account, two digits: one more than the
    /// highest code in use, counting only the last two characters of a longer code and
    /// skipping codes that are not numbers; "00" after 99 and when there is none.
    static QString SuggestExtno(const QStringList &extnos);

    /// A typed extension code as the gateway takes it: its number with at least two digits
    /// ("7" gives "07"); text that is not a number gives "00".
    static QString FormatExtno(const QString &typed);

    /// The amount sent to the gateway for a recharge: the decimal number, with a leading "-"
    /// when the balance is to be reduced. Nothing when the trimmed text is empty, is not a
    /// whole number or is 0.
    static std::optional<QString> SendNum(const QString &amount, bool down);

    /// One sub-account's report as the statistics page lists it, with the sums of its counts.
    struct TAgentReport
    {
        QList<TQueryAgentReportRow> rows;
        qint64 TotalCount = 0;
        qint64 SendCount = 0;
        qint64 FailCount = 0;
    };
    /// The rows of tmpQueryAgentReport in the order stored. Nothing when it cannot be read;
    /// `error` then holds the database's text.
    static std::optional<TAgentReport> ReadAgentReport(Database &db, QString *error = nullptr);
};
