/*
 * Shared ground for the records tests. ReadAll runs a bound statement directly and collects one
 * named column, which gives each test its expected list without going through the list model.
 * RecordsDb extends the open-database fixture with helpers that insert sends, detail rows,
 * customers and replies with plain SQL. Each helper reports a failed insert through EXPECT_TRUE,
 * so the test continues and the failure shows. A test adds a send first with AddRecord and passes
 * its ID to AddDetail.
 */
#pragma once

#include "core/db/DataModule.h"
#include "core/records/SmsRecordsStore.h"
#include "OpenDatabaseTest.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

/// Field `field` of every row of `query`, read by one plain statement: what a list of it must
/// show, in this order.
inline QStringList ReadAll(Database &db, const TBoundQuery &query, const QString &field)
{
    Statement q(db, query.sql);
    EXPECT_TRUE(BindValues(q, query.values)) << q.errorText().toStdString();
    // The column is found by name in the statement's result. If the name occurs twice, the last
    // match wins. If it never occurs, column stays -1.
    int column = -1;
    for (int c = 0; c < q.columnCount(); ++c) {
        if (q.columnName(c) == field)
            column = c;
    }
    QStringList out;
    while (q.step())
        out << q.columnText(column);
    // This is checked after stepping ends, so an error part-way through shows as a failure rather
    // than as a short list.
    EXPECT_TRUE(q.ok()) << q.errorText().toStdString();
    return out;
}

/// A fresh encrypted database with helpers that write send history rows directly.
class RecordsDb : public TOpenDatabaseTest
{
protected:
    /// A send of `userId`; its ID.
    qint64 AddRecord(qint64 userId, const QString &type, const QString &sendTime, const QVariant &timerTime,
                     int total, int sent, const QString &note)
    {
        Statement q(dm->Db(), QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TimerTime,TotalCount,"
                                             "SendCount,SmsNote,InvestReplys) values(?,?,?,?,?,?,?,'')"));
        q.bind(1, userId);
        q.bind(2, type);
        q.bind(3, sendTime);
        // A null QVariant binds SQL NULL. Any other value binds its text, so an empty string is
        // stored as empty and not as NULL, and tests can tell the two apart.
        if (timerTime.isNull())
            q.bindNull(4);
        else
            q.bind(4, timerTime.toString());
        q.bind(5, total);
        q.bind(6, sent);
        q.bind(7, note);
        EXPECT_TRUE(q.exec()) << q.errorText().toStdString();
        // The new send's ID is read from the connection's last inserted row, right after the
        // insert on that same connection.
        return dm->Db().lastInsertRowId();
    }

    qint64 AddDetail(qint64 recordId, const QString &number, int success, const QString &note = QString(),
                     const QString &sendTime = QStringLiteral("2024-03-01 10:00:00"))
    {
        // SmsCount is always 1 and State is not set by this insert. The send time defaults to
        // 2024-03-01 10:00:00 whatever the send's own time is.
        Statement q(dm->Db(), QStringLiteral("insert into SmsRecordDetails (RecordId,SendTime,Success,SmsCount,"
                                             "MobileNumber,SmsNote) values(?,?,?,1,?,?)"));
        q.bind(1, recordId);
        q.bind(2, sendTime);
        q.bind(3, success);
        q.bind(4, number);
        q.bind(5, note);
        EXPECT_TRUE(q.exec()) << q.errorText().toStdString();
        return dm->Db().lastInsertRowId();
    }

    void AddCustomer(qint64 userId, const QString &number, const QString &name)
    {
        // Every customer gets TypeId 1. Only the account, number and name vary.
        Statement q(dm->Db(), QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,Name) values(?,1,?,?)"));
        q.bind(1, userId);
        q.bind(2, number);
        q.bind(3, name);
        EXPECT_TRUE(q.exec()) << q.errorText().toStdString();
    }

    /// A reply from `sender` to the access number 106900001001.
    void AddReply(const QString &sender, const QString &time, const QString &note)
    {
        Statement q(dm->Db(), QStringLiteral("insert into tmpQueryReply (FromNumber,ToNumber,ToTime,Note) "
                                             "values(?,'106900001001',?,?)"));
        q.bind(1, sender);
        q.bind(2, time);
        q.bind(3, note);
        EXPECT_TRUE(q.exec()) << q.errorText().toStdString();
    }

    // Binds `id` as the one parameter of `sql` and returns the first column of the first row. The
    // result is -1 when no row comes back, so a failing statement is not mistaken for a count of
    // 0.
    qint64 Count(const QString &sql, qint64 id)
    {
        Statement q(dm->Db(), sql);
        q.bind(1, id);
        return q.step() ? q.columnInt(0) : -1;
    }
};
