#pragma once

#include "core/gateway/GatewayTypes.h"
#include "core/subaccounts/SubAccountTexts.h"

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

    /// What a new sub-account needs, as typed.
    struct TNewSubAccount
    {
        QString account;
        QString password;
        QString trueName;
        QString extno;
    };
    /// The fields of TNewSubAccount in the order they are checked.
    enum class TNewField
    {
        None,
        Account,
        Password,
        TrueName,
        Extno,
    };
    /// The first field that is empty after trimming, in the add dialog's order, and its
    /// message ("账号不能为空！" ...); None when every field is filled.
    static TNewField FirstMissing(const TNewSubAccount &sub, QString *message = nullptr);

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
