#pragma once

#include "core/customers/CustomerQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class TDataModule1;
class TMobileNoSet;

/// One customer as the customer list shows it: its id, its group and the values of
/// TCustomerStore::Columns() in that order.
struct TCustomerRow
{
    qint64 ID = 0;
    qint64 TypeId = 0;
    QStringList Values;
};

/// The signed-in user's customers (CustomerInfo) in the local database: listing in chunks,
/// counting, reading, saving, deleting and clearing. Every statement is limited to the data
/// module's `UserId` and binds every value. Failures return false (or -1) with LastError() set
/// and change nothing.
class TCustomerStore final
{
public:
    /// How saving a customer ended.
    enum class TSaveResult
    {
        Saved,
        EmptyNumber,     ///< the mobile number is blank
        InvalidNumber,   ///< not eleven digits beginning with "1"
        DuplicateNumber, ///< another customer of the same group has the number
        NotUnique,       ///< the database refused the number as not unique
        Failed,          ///< another database error (LastError())
    };

    /// A column and the value to store in it.
    using TFieldValues = QList<std::pair<QString, QString>>;

    explicit TCustomerStore(TDataModule1 &dm);

    /// The customer columns in the list's order: the standard fields, then CustomField1..20.
    static const QStringList &Columns();
    /// Whether `column` holds dates (Birthday, CustomField11..20).
    static bool IsDateColumn(const QString &column);

    /// How many customers `query` matches; -1 on error.
    qint64 Count(const TCustomerQuery &query);
    /// Up to `limit` customers of `query` whose id is above `afterId`, in id order, after
    /// skipping the first `skip` of them.
    bool Fetch(const TCustomerQuery &query, qint64 afterId, int limit, QList<TCustomerRow> &rows, qint64 skip = 0);
    /// The mobile numbers of the customers of `query` in id order, each once (the first
    /// customer of a number wins), skipping those already in `seen` and adding the others.
    bool Numbers(const TCustomerQuery &query, QStringList &numbers, TMobileNoSet &seen);

    /// The values of `columns` of customer `id`; false when there is no such customer of
    /// this user. Unknown column names are refused.
    bool ReadCustomer(qint64 id, const QStringList &columns, QStringList &values);
    /// Checks and writes one customer of group `typeId`: a new one when `id` is 0 or less
    /// (then `id` receives the new id), else customer `id`. `fields` must hold MobileNumber,
    /// which is stored without surrounding blanks.
    TSaveResult SaveCustomer(qint64 &id, qint64 typeId, const TFieldValues &fields);
    /// Deletes the customers `ids`, all or none.
    bool DeleteCustomers(const QList<qint64> &ids);
    /// Deletes the customers of `query` in one statement, all or none; their count, or -1.
    qint64 DeleteCustomers(const TCustomerQuery &query);

    /// How a move of customers to another group ended.
    struct TMoveResult
    {
        qint64 Moved = 0;   ///< customers now in the target group
        qint64 Kept = 0;    ///< left where they were: their number is in the target already
    };
    /// Moves the customers of `query` to the user's group `typeId`, in one transaction. A
    /// number stays unique within a group: a customer whose number the target group already
    /// holds (or that a customer moved with it, of a lower id, brings along) stays in its own
    /// group. False, with nothing changed, when the group is not the user's or a statement
    /// fails.
    bool MoveCustomers(const TCustomerQuery &query, qint64 typeId, TMoveResult &result);
    /// Deletes the customers directly in group `typeId`; those of its subgroups stay.
    bool ClearType(qint64 typeId);
    /// Deletes every customer of the user; the groups stay.
    bool ClearAll();

    /// The fields the quick search looks in: those switched on and shown, last defined first.
    QStringList QuickSearchFields();

    QString LastError() const { return m_error; }

private:
    bool Failed(const QString &error);

    TDataModule1 &m_dm;
    QString m_error;
};
