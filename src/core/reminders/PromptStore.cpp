/*
 * Reads and writes the reminder columns of the signed-in user's FieldDefines rows, counts and
 * lists the customers due on a day, and refills tmpCustomerInfo for a named send. Each customer
 * query joins a condition text from DueOnDayCondition or DueInMonthCondition, binding the user as
 * value 1 and the day key or keys after it. A field name reaches SQL text only after
 * IsCustomerFieldName accepts it; CountDue relies on LoadPrompt having checked it. SendMoment and
 * CanSubmitAt touch no database and turn the stored send time into today's moment and its
 * deadline.
 */
#include "core/reminders/PromptStore.h"

#include "core/app/Clock.h"
#include "core/app/DateText.h"
#include "core/customers/CustomerQuery.h"
#include "core/customers/FieldDefines.h"
#include "core/db/DataModule.h"
#include "core/util/MobileNoSet.h"

namespace {

const QString kBirthday = QStringLiteral("Birthday");

// Flags are stored as the text "1" or "0", which is what LoadPrompt compares its columns against.
QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

bool TCustomPrompt::IsBirthday() const
{
    return FieldName.compare(kBirthday, Qt::CaseInsensitive) == 0;
}

bool TCustomPrompt::IsUnread(const QDate &today) const
{
    // ReadDate is compared as text with today's DateToText, so a field marked read yesterday
    // counts as unread again today once someone is due.
    return IsAutoRemind && TodayCount > 0 && ReadDate != DateToText(today);
}

TPromptStore::TPromptStore(TDataModule1 &dm) : m_dm(dm) {}

QList<qint64> TPromptStore::PromptFieldIds()
{
    // A custom date field gets its day index when it is switched on (MissingDayIndexes,
    // BuildDayIndexes): listing it here never builds one, which would hold the page for
    // seconds on a large table.
    QList<qint64> ids;
    // Birthday is listed whatever its flags; a custom field needs all four of its flags set to
    // '1'.
    Statement q(m_dm.Db(), QStringLiteral("select ID from FieldDefines where TableName='CustomerInfo' and "
                                          "((IsCustom='1' and IsDisplay='1' and IsUsed='1' and IsDate='1') or "
                                          "(FieldName='Birthday')) and UserId=? order by ID"));
    q.bind(1, m_dm.UserId);
    while (q.step())
        ids.append(q.columnInt(0));
    return ids;
}

int TPromptStore::CountDue(const QString &fieldName, const QDate &today, bool wholeMonth)
{
    // The column name was checked by the caller; the user and the day keys are bound. The
    // count reads the field's day index alone.
    Statement q(m_dm.Db(), QStringLiteral("select count(*) from CustomerInfo where ") +
                               (wholeMonth ? DueInMonthCondition(fieldName) : DueOnDayCondition(fieldName)));
    // The condition texts take the user as value 1 and the day keys after it, so the binding order
    // must stay as written.
    q.bind(1, m_dm.UserId);
    if (wholeMonth) {
        // The first and last day keys of today's month, bound as a range.
        const auto [first, last] = MonthKeyRange(today);
        q.bind(2, first);
        q.bind(3, last);
    } else {
        q.bind(2, DayKeyOf(today));
    }
    // A failed count reads as 0, the same as nobody due.
    return q.step() ? int(q.columnInt(0)) : 0;
}

bool TPromptStore::LoadPrompt(qint64 id, TCustomPrompt &prompt)
{
    Statement q(m_dm.Db(), QStringLiteral("select FieldName,Title,IsAutoRemind,AutoRemindReadDate,"
                                          "AutoRemindSendSmsTime,AutoRemindProductIndex,"
                                          "AutoRemindInsertAppellation,AutoRemindSmsNote "
                                          "from FieldDefines where ID=? and UserId=?"));
    q.bind(1, id);
    q.bind(2, m_dm.UserId);
    if (!q.step())
        return false;
    const QString fieldName = q.columnText(0);
    // An unknown column fails the load before `prompt` is touched, so the caller's struct keeps
    // its old values.
    if (!IsCustomerFieldName(fieldName))
        return false;
    // Reset first, so nothing from an earlier load stays in fields this read does not set.
    prompt = TCustomPrompt();
    prompt.Id = id;
    prompt.FieldName = fieldName;
    prompt.Title = q.columnText(1);
    prompt.IsAutoRemind = q.columnText(2) == QLatin1String("1");
    prompt.ReadDate = q.columnText(3);
    prompt.SendSmsTime = q.columnText(4);
    // A null product index becomes -1, the same as the struct's default.
    prompt.ProductIndex = q.columnIsNull(5) ? -1 : int(q.columnInt(5));
    prompt.InsertAppellation = q.columnText(6) == QLatin1String("1");
    prompt.SmsNote = q.columnText(7);
    const QDate today = TClock::Today();
    // Both counts run on every load, so loading a prompt costs two further queries.
    prompt.MonthCount = CountDue(fieldName, today, true);
    prompt.TodayCount = CountDue(fieldName, today, false);
    return true;
}

bool TPromptStore::LoadSettings(qint64 id, TAutoRemindSettings &settings)
{
    TCustomPrompt prompt;
    if (!LoadPrompt(id, prompt))
        return false;
    settings.IsAutoRemind = prompt.IsAutoRemind;
    settings.InsertAppellation = prompt.InsertAppellation;
    settings.SmsNote = prompt.SmsNote;
    settings.ProductIndex = prompt.ProductIndex;
    settings.SendSmsTime = prompt.SendSmsTime;
    return true;
}

bool TPromptStore::SaveSettings(qint64 id, const TAutoRemindSettings &settings)
{
    Statement q(m_dm.Db(), QStringLiteral("update FieldDefines set IsAutoRemind=?,AutoRemindInsertAppellation=?,"
                                          "AutoRemindSmsNote=?,AutoRemindProductIndex=?,AutoRemindSendSmsTime=? "
                                          "where ID=? and UserId=?"));
    // The binding order follows the set list: the five settings, then the row id and the user.
    q.bind(1, Flag(settings.IsAutoRemind));
    q.bind(2, Flag(settings.InsertAppellation));
    q.bind(3, settings.SmsNote);
    q.bind(4, settings.ProductIndex);
    q.bind(5, settings.SendSmsTime);
    q.bind(6, id);
    q.bind(7, m_dm.UserId);
    return q.exec();
}

bool TPromptStore::MarkRead(qint64 id)
{
    Statement q(m_dm.Db(), QStringLiteral("update FieldDefines set AutoRemindReadDate=? where ID=? and UserId=?"));
    // Stores today's date text, so IsUnread is false for this field for the rest of the day.
    q.bind(1, DateToText(TClock::Today()));
    q.bind(2, id);
    q.bind(3, m_dm.UserId);
    return q.exec();
}

bool TPromptStore::TodayNumbers(const QString &fieldName, QStringList &numbers)
{
    numbers.clear();
    if (!IsCustomerFieldName(fieldName))
        return false;
    Statement q(m_dm.Db(), QStringLiteral("select MobileNumber from CustomerInfo where ") +
                               DueOnDayCondition(fieldName) + QStringLiteral(" order by ID"));
    q.bind(1, m_dm.UserId);
    q.bind(2, DayKeyOf(TClock::Today()));
    TMobileNoSet seen;
    while (q.step()) {
        const QString number = q.columnText(0).trimmed();
        // A number is appended only when the set reports it new, so a repeated number keeps its
        // first position in id order; blank numbers are dropped.
        if (!number.isEmpty() && seen.insert(number))
            numbers.append(number);
    }
    return q.ok();
}

bool TPromptStore::DueCustomers(const QString &fieldName, const QDate &day, QList<TDueCustomer> &customers)
{
    customers.clear();
    if (!IsCustomerFieldName(fieldName))
        return false;
    Statement q(m_dm.Db(), QStringLiteral("select ID,MobileNumber,Name,Appellation,") + fieldName +
                               QStringLiteral(" from CustomerInfo where ") + DueOnDayCondition(fieldName) +
                               QStringLiteral(" order by ID"));
    q.bind(1, m_dm.UserId);
    q.bind(2, DayKeyOf(day));
    while (q.step())
        customers.append({q.columnInt(0), q.columnText(1), q.columnText(2), q.columnText(3), q.columnText(4)});
    return q.ok();
}

bool TPromptStore::FillTodayCustomers(const QString &fieldName)
{
    if (!IsCustomerFieldName(fieldName))
        return false;
    Database &db = m_dm.Db();
    // The delete and the insert are made lasting together by the commit.
    Transaction tr(db);
    if (!tr.active() || !db.exec(QStringLiteral("delete from tmpCustomerInfo")))
        return false;
    // field1, field2 and field3 receive the number, the name and the appellation, in that order.
    Statement q(db, QStringLiteral("insert into tmpCustomerInfo (field1,field2,field3) "
                                   "select MobileNumber,Name,Appellation from CustomerInfo where ") +
                        DueOnDayCondition(fieldName) + QStringLiteral(" order by ID"));
    q.bind(1, m_dm.UserId);
    q.bind(2, DayKeyOf(TClock::Today()));
    if (!q.exec())
        return false;
    return tr.commit();
}

QDateTime TPromptStore::SendMoment(const QString &storedTime, const QDate &today)
{
    // The zero date alone (no time of day) is how "no automatic send" was stored; a time on
    // the zero date is a time picker's value and a real send time.
    const QString text = storedTime.trimmed();
    const QDateTime stored = DateTimeFromText(text);
    // The zero date with no time equals ZeroDateTime and yields no moment; for example, the zero
    // date at 09:30:00 does not equal it and yields today at 09:30.
    if (text.isEmpty() || !stored.isValid() || stored == ZeroDateTime())
        return {};
    return QDateTime(today, stored.time());
}

bool TPromptStore::CanSubmitAt(const QDateTime &moment, const QDateTime &now)
{
    // For a moment of 09:30:00 the deadline is 09:29:00: a now of 09:29:00 may still submit, but
    // 09:29:01 may not.
    return moment.isValid() && now <= moment.addSecs(-60);
}
