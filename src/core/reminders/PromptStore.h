#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TDataModule1;

/// One date field of the reminder page with its reminder settings and today's figures.
struct TCustomPrompt
{
    qint64 Id = 0;
    QString FieldName;
    QString Title;
    bool IsAutoRemind = false;
    bool InsertAppellation = false;
    QString SmsNote;
    int ProductIndex = -1;
    QString SendSmsTime; ///< as stored: "yyyy-MM-dd HH:mm:ss", or empty
    QString ReadDate;    ///< "yyyy-MM-dd" of the last day whose reminders were read
    int MonthCount = 0;  ///< customers whose date falls in this month (any year)
    int TodayCount = 0;  ///< customers whose date falls on today's month and day

    bool IsBirthday() const;
    /// Today's reminders are unread: on, due today, and not yet read today.
    bool IsUnread(const QDate &today) const;
};

/// A customer due on a day in one date field.
struct TDueCustomer
{
    qint64 ID = 0;
    QString MobileNumber;
    QString Name;
    QString Appellation;
    QString Date; ///< the stored date of the field
};

/// The reminder settings the settings dialog edits.
struct TAutoRemindSettings
{
    bool IsAutoRemind = false;
    bool InsertAppellation = false;
    QString SmsNote;
    int ProductIndex = -1;
    QString SendSmsTime; ///< "yyyy-MM-dd HH:mm:ss", or empty for no automatic send
};

/// The reminder data of the signed-in user: which date fields have reminders, how many
/// customers are due this month and today, the reminder settings and the "read" mark of the
/// day. Every statement binds its values; a field name reaches SQL text only after it was
/// found among the customer table's known columns.
class TPromptStore final
{
public:
    explicit TPromptStore(TDataModule1 &dm);

    /// The placeholder of the recipient's appellation in a reminder text.
    static QString AppellationMark() { return QStringLiteral("{称呼}"); }

    /// Ids of the reminder fields in id order: the birthday and every custom date field that
    /// is used and displayed. Builds no index (a custom field's is built when it is switched on).
    QList<qint64> PromptFieldIds();

    /// Reads field row `id` of this user with today's counts. False when there is no such row
    /// or it names an unknown column.
    bool LoadPrompt(qint64 id, TCustomPrompt &prompt);

    bool LoadSettings(qint64 id, TAutoRemindSettings &settings);
    bool SaveSettings(qint64 id, const TAutoRemindSettings &settings);

    /// Marks today's reminders of field row `id` as read.
    bool MarkRead(qint64 id);

    /// Numbers of the customers due today in `fieldName`, each once, in table order.
    bool TodayNumbers(const QString &fieldName, QStringList &numbers);

    /// The customers whose date in `fieldName` falls on the month and day of `day`, in id
    /// order. A date that is not set (empty, no date, the zero date) is never due.
    bool DueCustomers(const QString &fieldName, const QDate &day, QList<TDueCustomer> &customers);

    /// Refills "tmpCustomerInfo" (number, name, appellation) with the customers due today in
    /// `fieldName`, in one transaction. The table must exist.
    bool FillTodayCustomers(const QString &fieldName);

    /// Today at the stored time of day; invalid when no automatic send is set.
    static QDateTime SendMoment(const QString &storedTime, const QDate &today);
    /// Whether an automatic message may still be submitted for `moment`: it must be at least a
    /// minute away, so the gateway gets it before it is due.
    static bool CanSubmitAt(const QDateTime &moment, const QDateTime &now);

private:
    /// Customers due in `fieldName` on today's day, or in today's month.
    int CountDue(const QString &fieldName, const QDate &today, bool wholeMonth);

    TDataModule1 &m_dm;
};
