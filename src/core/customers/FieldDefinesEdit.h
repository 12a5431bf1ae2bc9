#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDataModule1;

/// One stored field definition (a row of FieldDefines) as the definitions dialog and the
/// customer windows read it. Flags are the texts "1" and "0"; anything but "1" reads as off.
struct TFieldDefineRow
{
    qint64 ID = 0;
    QString FieldName;
    QString CustomName;
    QString Title;
    QString IsDisplay;
    QString IsUsed;
    QString IsCustom;
    QString IsDate;
    QString IsAutoRemind;

    bool Displayed() const { return IsDisplay == u"1"; }
    bool Used() const { return IsUsed == u"1"; }
    bool Custom() const { return IsCustom == u"1"; }
    bool Date() const { return IsDate == u"1"; }
    bool AutoRemind() const { return IsAutoRemind == u"1"; }
    /// Switched on and shown: a grid column, a custom input, a quick-search field.
    bool Shown() const { return Displayed() && Used(); }
};

/// The signed-in user's field definitions in id order; false on a database error. Rows whose
/// FieldName is not a known customer column are left out.
bool LoadFieldDefineRows(TDataModule1 &dm, QList<TFieldDefineRow> &rows);

/// The custom date fields the signed-in user has switched on whose day index (the index of
/// DayIndexStatement, which the reminders read) the file does not have yet.
QStringList MissingDayIndexes(TDataModule1 &dm);
/// Builds the day index of each of `fields` (names from MissingDayIndexes) on a connection of
/// its own to `dbFile`, so it may run off the window's thread: on a million customers one
/// takes seconds. `progress` gets (fields built, fields) and stops the work, between fields or
/// inside one, when it answers false; false with `error` when an index could not be built
/// (nothing is said for a stop). An index is built whole or not at all.
bool BuildDayIndexes(const QString &dbFile, const QStringList &fields,
                     const std::function<bool(qint64 done, qint64 total)> &progress, QString *error);

/// One editing session of the field definitions dialog. The user's rows are read once; each
/// accepted change of a row is kept here, and Save() writes every changed row in one
/// transaction. A session that is dropped without Save() leaves the table as it was, so
/// nothing stays open on the shared connection while the dialog waits for the user.
class TFieldDefinesEdit final
{
public:
    explicit TFieldDefinesEdit(TDataModule1 &dm);

    /// Reads the user's rows afresh and forgets earlier changes; false on a database error.
    bool Load();
    const QList<TFieldDefineRow> &Rows() const { return m_rows; }

    /// The message that refuses `changed` as the new state of row `index` of Rows(), or an
    /// empty text when the row may be written. Standard fields pass without checks; a custom
    /// field's checks run in the fixed order of the messages below.
    QString Check(int index, const TFieldDefineRow &changed) const;
    /// Checks `changed` and, when it passes, takes it as row `index` (only its title and
    /// flags; the fixed columns stay). False with the refusing message in `refusal` when it
    /// does not pass (a row that does not exist is refused without a message).
    bool Post(int index, const TFieldDefineRow &changed, QString *refusal = nullptr);
    /// Whether any row was taken since Load().
    bool IsModified() const;

    /// Writes every changed row in one transaction, all or nothing; false with LastError().
    bool Save();
    QString LastError() const { return m_error; }

    // The refusals, in the order they are checked.
    static QString EmptyTitleText() { return QStringLiteral("字段名称不能为空！"); }
    static QString ShownButUnusedText() { return QStringLiteral("未启用的字段不能显示！"); }
    static QString RemindButUnusedText() { return QStringLiteral("未启用的字段不能自动提醒！"); }
    static QString RemindNotDateText() { return QStringLiteral("只有日期字段才能设置为自动提醒！"); }
    static QString DuplicateTitleText() { return QStringLiteral("字段名称不能重复！"); }

private:
    TDataModule1 &m_dm;
    QList<TFieldDefineRow> m_rows;
    QList<bool> m_changed;
    QString m_error;
};
