/*
 * Builds the WHERE conditions that pick which customers the list, the reminders and the bulk
 * actions work on. Each condition is text made only of fixed SQL and column names that passed
 * IsCustomerFieldName, and every typed value is kept in a separate list in placeholder order. A
 * TCustomerQuery is made by one of the static factories, can be narrowed with WithIdRanges, and is
 * then spliced after "where" by the store, which calls Bind so the values fill the placeholders
 * from a chosen index on. The free date helpers give the same day-key text to the reminder
 * conditions and to the day index.
 */
#include "core/customers/CustomerQuery.h"

#include "core/customers/FieldDefines.h"
#include "core/db/Database.h"

namespace {

// Every factory starts with this condition, so the user id is always the first bound value.
const QString kUserCondition = QStringLiteral("UserId=?");

// "(column like ?)" with the pattern '%' + text + '%' bound; the text keeps its blanks.
QString LikeCondition(const QString &column)
{
    return QStringLiteral("(") + column + QStringLiteral(" like ?)");
}

// The text is not trimmed or escaped, so a '%' or '_' the user types still acts as a LIKE
// wildcard.
QString Pattern(const QString &text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

} // namespace

QString DateIsSetCondition(const QString &fieldName)
{
    return fieldName + QStringLiteral("<>'' and substr(") + fieldName + QStringLiteral(",1,10)<>'1899-12-30'");
}

QString DayKey(const QString &fieldName)
{
    // Characters 6 to 10 of "yyyy-MM-dd" are "MM-dd", so the year and any time part are dropped.
    return QStringLiteral("substr(") + fieldName + QStringLiteral(",6,5)");
}

QString DueOnDayCondition(const QString &fieldName)
{
    return QStringLiteral("UserId=? and ") + DayKey(fieldName) + QStringLiteral("=? and ") +
           DateIsSetCondition(fieldName);
}

QString DueInMonthCondition(const QString &fieldName)
{
    return QStringLiteral("UserId=? and ") + DayKey(fieldName) + QStringLiteral(" between ? and ? and ") +
           DateIsSetCondition(fieldName);
}

QString DayIndexStatement(const QString &fieldName)
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS [Idx_CustomerDay_") + fieldName +
           QStringLiteral("] ON [CustomerInfo] ([UserId], ") + DayKey(fieldName) + QStringLiteral(", [") + fieldName +
           QStringLiteral("]) WHERE ") + DateIsSetCondition(fieldName);
}

QString DayKeyOf(const QDate &day)
{
    return day.toString(u"MM-dd");
}

std::pair<QString, QString> MonthKeyRange(const QDate &day)
{
    const QString month = day.toString(u"MM");
    // A day in February gives "02-01" and "02-31". Because the keys compare as text, every day of
    // that month falls between them, and no other month does.
    return {month + QStringLiteral("-01"), month + QStringLiteral("-31")};
}

bool TAdSearchConditions::IsEmpty() const
{
    // An input counts only when it has text and names a known column, which is the same test that
    // Advanced uses to build a condition.
    for (const auto &input : Inputs) {
        if (!input.second.isEmpty() && IsCustomerFieldName(input.first))
            return false;
    }
    return true;
}

// SQLite reads "0" as false, so a query built with {} matches no row.
TCustomerQuery::TCustomerQuery() : m_where(QStringLiteral("0")) {}

TCustomerQuery::TCustomerQuery(QString where, QList<TValue> values)
    : m_where(std::move(where)), m_values(std::move(values))
{
}

TCustomerQuery TCustomerQuery::Group(qint64 userId, qint64 typeId)
{
    return {kUserCondition + QStringLiteral(" and TypeId=?"), {userId, typeId}};
}

TCustomerQuery TCustomerQuery::QuickSearch(qint64 userId, qint64 typeId, const QStringList &fields,
                                           const QString &text)
{
    QString where = kUserCondition;
    QList<TValue> values{userId};
    // A typeId of 0 or less adds no group condition, so the search spans every group.
    if (typeId > 0) {
        where += QStringLiteral(" and TypeId=?");
        values.append(typeId);
    }
    if (text.trimmed().isEmpty())
        return {where, values};

    QStringList conditions;
    for (const QString &field : fields) {
        if (!IsCustomerFieldName(field))
            continue;
        conditions << LikeCondition(field);
        // Each field gets its own copy of the pattern, because each LIKE has its own placeholder.
        // Two valid fields, for example, add two values after the user and the group.
        values.append(Pattern(text));
    }
    // When the text is not blank but no field is valid, nothing is matched rather than the whole
    // group.
    if (conditions.isEmpty())
        return {};
    return {where + QStringLiteral(" and (") + conditions.join(QStringLiteral(" or ")) + QStringLiteral(")"), values};
}

TCustomerQuery TCustomerQuery::Advanced(qint64 userId, const TAdSearchConditions &conditions)
{
    QString filter;
    QList<TValue> values{userId};
    for (const auto &[column, text] : conditions.Inputs) {
        if (text.isEmpty() || !IsCustomerFieldName(column))
            continue;
        // The joiner goes only between conditions, so "a and b" never starts or ends with one.
        if (!filter.isEmpty())
            filter += conditions.MatchAll ? QStringLiteral(" and ") : QStringLiteral(" or ");
        if (conditions.Like) {
            filter += LikeCondition(column);
            values.append(Pattern(text));
        } else {
            filter += QStringLiteral("(") + column + QStringLiteral("=?)");
            values.append(text);
        }
    }
    if (filter.isEmpty())
        return {};
    QString where = kUserCondition + QStringLiteral(" and (") + filter + QStringLiteral(")");
    // The group condition comes after the filter, so its value is bound last, matching the order
    // of the placeholders.
    if (conditions.CurrentType && conditions.TypeId > 0) {
        where += QStringLiteral(" and TypeId=?");
        values.append(conditions.TypeId);
    }
    return {where, values};
}

TCustomerQuery TCustomerQuery::MonthView(qint64 userId, const QString &fieldName, const QDate &today)
{
    if (!IsCustomerFieldName(fieldName))
        return {};
    const auto [first, last] = MonthKeyRange(today);
    return {DueInMonthCondition(fieldName), {userId, first, last}};
}

TCustomerQuery TCustomerQuery::OptedOut(qint64 userId)
{
    return {kUserCondition + QStringLiteral(" and MobileNumber in (select MobileNumber from OptoutList where UserId=?)"),
            {userId, userId}};
}

TCustomerQuery TCustomerQuery::WithIdRanges(const QList<std::pair<qint64, qint64>> &ranges) const
{
    if (ranges.isEmpty())
        return {};
    QStringList conditions;
    QList<TValue> values = m_values;
    for (const auto &[first, last] : ranges) {
        conditions << QStringLiteral("ID between ? and ?");
        values << first << last;
    }
    // The old condition is put in parentheses so that an "or" inside it cannot join the ranges.
    // For example, the ranges (5,9) and (20,20) append "(ID between ? and ? or ID between ? and
    // ?)" and the values 5, 9, 20, 20.
    return {QStringLiteral("(") + m_where + QStringLiteral(") and (") + conditions.join(QStringLiteral(" or ")) +
                QStringLiteral(")"),
            values};
}

// Numbers go through the qint64 overload and text through the QString one. With three values and
// first at 1, the parameters 1 to 3 are bound and 4 is returned.
int TCustomerQuery::Bind(Statement &q, int first) const
{
    int index = first;
    for (const TValue &value : m_values) {
        if (const auto *number = std::get_if<qint64>(&value))
            q.bind(index, *number);
        else
            q.bind(index, std::get<QString>(value));
        ++index;
    }
    return index;
}
