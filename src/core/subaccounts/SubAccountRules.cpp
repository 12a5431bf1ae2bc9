/*
 * Implements the window-free rules of the sub-account dialogs as static functions: proposing and
 * formatting extension codes, finding the first empty field of a new sub-account, forming the
 * recharge amount, and reading tmpQueryAgentReport into rows with summed counts. No state is kept
 * between calls, and only ReadAgentReport touches the database.
 */
#include "core/subaccounts/SubAccountRules.h"

#include "core/db/Database.h"

using namespace Qt::StringLiterals;

QString TSubAccountRules::SuggestExtno(const QStringList &extnos)
{
    int highest = 0;
    for (const QString &extno : extnos) {
        // Longer codes are a parent code plus the sub-account's two digits.
        const QString tail = extno.trimmed().right(2);
        bool ok = false;
        const int value = tail.toInt(&ok);
        if (ok && value > highest)
            highest = value;
    }
    // With codes "01" and "1203" the tails are 1 and 3, so "04" is proposed; a highest of 99, or
    // none above 0, gives "00".
    const int next = highest >= 1 && highest <= 98 ? highest + 1 : 0;
    return u"%1"_s.arg(next, 2, 10, QLatin1Char('0'));
}

TSubAccountRules::TNewField TSubAccountRules::FirstMissing(const TNewSubAccount &sub, QString *message)
{
    // The entries hold references to the fields of `sub`, which outlives the loop, in the order in
    // which the first empty one is reported.
    const struct
    {
        const QString &value;
        TNewField field;
        QString text;
    } checks[] = {
        {sub.account, TNewField::Account, S(SubAccountTexts::NoAccount)},
        {sub.password, TNewField::Password, S(SubAccountTexts::NoPassword)},
        {sub.trueName, TNewField::TrueName, S(SubAccountTexts::NoTrueName)},
        {sub.extno, TNewField::Extno, S(SubAccountTexts::NoExtno)},
    };
    for (const auto &c : checks) {
        if (c.value.trimmed().isEmpty()) {
            if (message)
                *message = c.text;
            return c.field;
        }
    }
    return TNewField::None;
}

QString TSubAccountRules::FormatExtno(const QString &typed)
{
    bool ok = false;
    const int value = typed.trimmed().toInt(&ok);
    // Text that toInt rejects counts as 0, so "abc" gives "00", while "-7" gives "-07".
    const int n = ok ? value : 0;
    // "%.2d": at least two digits, the sign in front of them.
    return (n < 0 ? u"-"_s : QString()) + u"%1"_s.arg(qAbs(n), 2, 10, QLatin1Char('0'));
}

std::optional<QString> TSubAccountRules::SendNum(const QString &amount, bool down)
{
    bool ok = false;
    const qint64 n = amount.trimmed().toLongLong(&ok);
    if (!ok || n == 0)
        return std::nullopt;
    // "  12 " gives "12", or "-12" when down is true.
    return (down ? u"-"_s : QString()) + QString::number(n);
}

std::optional<TSubAccountRules::TAgentReport> TSubAccountRules::ReadAgentReport(Database &db, QString *error)
{
    Statement q(db, u"select SumDate, SubAccount, TotalCount, SendCount, FailCount, UnknownCount "
                    u"from tmpQueryAgentReport order by ID"_s);
    TAgentReport report;
    while (q.step()) {
        TQueryAgentReportRow row;
        row.SumDate = q.columnText(0);
        row.SubAccount = q.columnText(1);
        row.TotalCount = q.columnInt(2);
        row.SendCount = q.columnInt(3);
        row.FailCount = q.columnInt(4);
        row.UnknownCount = q.columnInt(5);
        // Only the total, sent and failed counts are summed; UnknownCount stays per row.
        report.TotalCount += row.TotalCount;
        report.SendCount += row.SendCount;
        report.FailCount += row.FailCount;
        report.rows.append(row);
    }
    // When the query failed, the rows already read are discarded and nothing is returned.
    if (!q.ok()) {
        if (error)
            *error = q.errorText();
        return std::nullopt;
    }
    return report;
}
