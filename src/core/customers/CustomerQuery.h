#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <variant>

class Statement;

/// The SQL condition that holds when column `fieldName` (a checked customer column) holds a
/// date that is set: not empty and not the zero date "1899-12-30", which is how a missing or
/// unreadable date is stored. Such values are never due in the reminders. Text that is no date
/// passes this condition but never matches a month or a day (see DayKey).
/// The text is the same as the condition of the date field's day index (DayIndexStatement), so
/// that the reminder statements can use that index.
QString DateIsSetCondition(const QString &fieldName);

/// The month and day "MM-dd" of a stored date ("yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss") in
/// column `fieldName`, as SQL: "substr(Field,6,5)". Each date field has an index on
/// (UserId, this key), so the customers due on a day, or in a month (the keys between
/// "MM-01" and "MM-31"), are found without reading every customer.
QString DayKey(const QString &fieldName);

/// "UserId=? and DayKey=? and DateIsSetCondition": the customers of a user due on a day;
/// bind the user id, then the day as "MM-dd" (DayKeyOf).
QString DueOnDayCondition(const QString &fieldName);
/// "UserId=? and DayKey between ? and ? and DateIsSetCondition": due in a month; bind the user
/// id, then MonthKeyRange's two keys.
QString DueInMonthCondition(const QString &fieldName);
/// The statement that creates the day index of date column `fieldName` (a checked customer
/// column), if it is missing: (UserId, DayKey, the date) of the customers whose date is set.
/// With the date itself in the index the counts read the index alone.
QString DayIndexStatement(const QString &fieldName);
/// The day key of `day`: "MM-dd".
QString DayKeyOf(const QDate &day);
/// The first and the last day key of `day`'s month: "MM-01" and "MM-31".
std::pair<QString, QString> MonthKeyRange(const QDate &day);

/// The conditions of the advanced customer search, as the user set them.
struct TAdSearchConditions
{
    /// Column and text of every input in the dialog's order; an empty text is skipped.
    QList<std::pair<QString, QString>> Inputs;
    bool MatchAll = true;    ///< "满足所有条件" (else any condition)
    bool Like = true;        ///< "模糊匹配": the text may stand anywhere in the value
    bool CurrentType = true; ///< "当前分组" (else all groups)
    qint64 TypeId = 0;       ///< the selected group, 0 for none

    /// True when no input holds text (there is nothing to search for).
    bool IsEmpty() const;
};

/// Which customers the customer list shows: a condition over CustomerInfo made only of fixed
/// text and column names checked against the known customer columns, with every typed value
/// bound in order. Every query is limited to one local user's customers.
class TCustomerQuery final
{
public:
    using TValue = std::variant<qint64, QString>;

    /// Matches nothing.
    TCustomerQuery();

    /// The customers directly in group `typeId` (not those of its subgroups).
    static TCustomerQuery Group(qint64 userId, qint64 typeId);
    /// The customers of group `typeId` (0: of every group) that have `text` anywhere in one of
    /// `fields`. A text that is blank once trimmed lists the whole group. Unknown field names
    /// are left out.
    static TCustomerQuery QuickSearch(qint64 userId, qint64 typeId, const QStringList &fields, const QString &text);
    /// The conditions of the advanced search; matches nothing when they are empty.
    static TCustomerQuery Advanced(qint64 userId, const TAdSearchConditions &conditions);
    /// The customers of every group whose date in column `fieldName` falls in the month of
    /// `today`. Matches nothing for an unknown column.
    static TCustomerQuery MonthView(qint64 userId, const QString &fieldName, const QDate &today);

    /// The customers of every group whose number is on the account's unsubscribe list.
    static TCustomerQuery OptedOut(qint64 userId);

    /// The customers of this query whose id lies in one of `ranges` (first and last id, both
    /// included). A block of rows the user selected in the list, which is ordered by id, is one
    /// such range, so a selection of any size is a few bound values, never a list of rows.
    TCustomerQuery WithIdRanges(const QList<std::pair<qint64, qint64>> &ranges) const;

    /// The condition, for use after "where".
    const QString &Where() const { return m_where; }
    const QList<TValue> &Values() const { return m_values; }
    /// Binds the values to `q`, starting at parameter `first`; returns the next free index.
    int Bind(Statement &q, int first = 1) const;

private:
    TCustomerQuery(QString where, QList<TValue> values);

    QString m_where;
    QList<TValue> m_values;
};
