// How the detail rows of one send are found: a send kept per batch by its run of ids, a send
// kept per row through the index of such rows. Both kinds side by side, read by the records
// page's statements (right rows, and by an index, never a scan of every recipient), deleted,
// and a file of the earlier version (every row in one index, no id runs) upgraded.
#include "RecordsTestDb.h"

#include "core/db/Migration.h"
#include "core/db/RecordRows.h"
#include "core/records/SmsRecordsStore.h"
#include "core/sending/NumberList.h"
#include "core/sending/SendJournal.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

class RecordRowsTest : public RecordsDb
{
protected:
    struct TSend
    {
        qint64 id = 0;
        bool batched = false;
        QStringList numbers;
    };

    // Sends of both kinds, interleaved, so that each batched send's run of ids has rows of
    // other sends on both sides.
    void SetUp() override
    {
        RecordsDb::SetUp();
        AddRowSend({u"13800000001"_s, u"13800000002"_s, u"13800000003"_s});
        AddBatchSend({u"13900000001"_s, u"13900000002"_s, u"13900000003"_s, u"13900000004"_s});
        AddRowSend({u"13700000001"_s, u"13700000002"_s});
        AddBatchSend({u"13600000001"_s, u"13600000002"_s});
        AddRowSend({u"13500000001"_s});
    }

    void AddRowSend(const QStringList &numbers)
    {
        const qint64 id = AddRecord(1, u"1"_s, u"2026-03-01 08:00:00"_s, QVariant(), int(numbers.size()),
                                    int(numbers.size()), u"row"_s);
        for (const QString &n : numbers)
            AddDetail(id, n, 1);
        sends.append({id, false, numbers});
    }

    void AddBatchSend(const QStringList &numbers)
    {
        TSendJournal journal(dm->Db());
        qint64 id = 0;
        qint64 first = 0;
        ASSERT_TRUE(journal.Begin(1, u"1"_s, u"batch"_s, int(numbers.size()), QString(), QString(),
                                  TNumberList(numbers), 1, id, first))
            << journal.Error().toStdString();
        sends.append({id, true, numbers});
    }

    TSmsRecordsStore Store() { return TSmsRecordsStore(dm->Db(), dm->UserId); }

    // The planner's steps for `query`, one text each.
    QStringList Plan(const TBoundQuery &query)
    {
        Statement q(dm->Db(), u"explain query plan "_s + query.sql);
        EXPECT_TRUE(BindValues(q, query.values)) << q.errorText().toStdString();
        QStringList steps;
        while (q.step())
            steps << q.columnText(3);
        return steps;
    }

    static bool ScansTheDetails(const QStringList &plan)
    {
        return std::any_of(plan.cbegin(), plan.cend(), [](const QString &step) {
            return step.startsWith(u"SCAN"_s) && step.contains(u"SmsRecordDetails"_s);
        });
    }

    // Each send's rows as the records page reads them, with the plans used.
    void ExpectEverySendReadRight(const char *when, bool planned = true)
    {
        for (const TSend &send : std::as_const(sends)) {
            const TBoundQuery details = Store().DetailsQuery(send.id, QString(), false, QDateTime::currentDateTime());
            const TBoundQuery count = Store().DetailsCountQuery(send.id, QString());
            EXPECT_EQ(ReadAll(dm->Db(), details, u"MobileNumber"_s), send.numbers) << when << " send " << send.id;
            Statement counted(dm->Db(), count.sql);
            ASSERT_TRUE(BindValues(counted, count.values));
            ASSERT_TRUE(counted.step());
            EXPECT_EQ(counted.columnInt(0), send.numbers.size()) << when << " send " << send.id;
            if (!planned)
                continue;
            for (const TBoundQuery *q : {&details, &count}) {
                const QStringList plan = Plan(*q);
                EXPECT_FALSE(ScansTheDetails(plan)) << when << " send " << send.id << ": "
                                                    << plan.join(u" / "_s).toStdString();
                const QString expected =
                    send.batched ? u"INTEGER PRIMARY KEY (rowid>? AND rowid<?)"_s : u"Idx_SmsRecordDetailsOwnState"_s;
                EXPECT_TRUE(plan.join(u" / "_s).contains(expected))
                    << when << " send " << send.id << ": " << plan.join(u" / "_s).toStdString();
            }
        }
    }

    // The indexes by send that the file has.
    QStringList Indexes()
    {
        QStringList names;
        Statement q(dm->Db(), u"select name from sqlite_master where type='index' and name in "
                              "('Idx_SmsRecordDetailsRecord','Idx_SmsRecordDetailsOwnState') order by name"_s);
        while (q.step())
            names << q.columnText(0);
        return names;
    }

    QList<TSend> sends;
};

TEST_F(RecordRowsTest, EachSendsRowsAreReadByAnIndexAndDeletedAloneWhateverItsKind)
{
    ExpectEverySendReadRight("new file");
    EXPECT_EQ(Indexes(), QStringList{u"Idx_SmsRecordDetailsOwnState"_s});

    // Deleting one send of each kind leaves every other send's rows.
    for (const int gone : {1, 2}) {
        ASSERT_TRUE(Store().DeleteRecord(sends.at(gone).id)) << Store().LastError().toStdString();
        Statement left(dm->Db(), u"select count(*) from SmsRecordDetails where RecordId=?"_s);
        left.bind(1, sends.at(gone).id);
        ASSERT_TRUE(left.step());
        EXPECT_EQ(left.columnInt(0), 0);
    }
    sends.remove(1, 2);
    ExpectEverySendReadRight("after deleting");
}

// A file of the earlier version: no id runs on its records (the columns that a start adds are
// empty), every row in Idx_SmsRecordDetailsRecord
// and a view without RowState. The window program opens it with the new index left for the
// progress window: the runs are filled at once and the old index serves until the new one
// exists, then goes.
TEST_F(RecordRowsTest, AFileOfTheEarlierVersionGetsItsRunsAndSwapsItsIndexBehindTheProgressWindow)
{
    ASSERT_TRUE(dm->Db().exec(
        u"PRAGMA user_version=0; "
        "drop index Idx_SmsRecordDetailsOwnState; "
        "create index Idx_SmsRecordDetailsRecord on SmsRecordDetails (RecordId); "
        "drop view SmsRecipientStates; "
        "create view SmsRecipientStates as select ID,RecordId,SendTime,State,Success,SmsCount,MobileNumber,SmsNote "
        "from SmsRecordDetails; "
        "update SmsRecords set FirstDetailId=null,LastDetailId=null"_s))
        << dm->Db().errorText().toStdString();
    dm.reset();
    DeferIndexBuilds(true);
    const auto undefer = qScopeGuard([] { DeferIndexBuilds(false); });
    dm = std::make_unique<TDataModule1>(m_dir.path());
    ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
    dm->UserId = 1;

    EXPECT_EQ(Indexes(), QStringList{u"Idx_SmsRecordDetailsRecord"_s});
    QStringList runs;
    for (const TSend &send : std::as_const(sends)) {
        Statement q(dm->Db(), u"select FirstDetailId,LastDetailId from SmsRecords where ID=?"_s);
        q.bind(1, send.id);
        ASSERT_TRUE(q.step());
        runs << (q.columnIsNull(0) ? u"-"_s : u"%1..%2"_s.arg(q.columnInt(0)).arg(q.columnInt(1)));
    }
    EXPECT_EQ(runs, (QStringList{u"-"_s, u"4..7"_s, u"-"_s, u"10..11"_s, u"-"_s}));
    ExpectEverySendReadRight("before the index is built", false);

    QString error;
    ASSERT_TRUE(BuildMissingIndexes(m_dir.path(), {}, &error)) << error.toStdString();
    EXPECT_EQ(Indexes(), QStringList{u"Idx_SmsRecordDetailsOwnState"_s});
    ExpectEverySendReadRight("after the index is built");

    // The next start changes nothing more.
    dm = std::make_unique<TDataModule1>(m_dir.path());
    dm->UserId = 1;
    EXPECT_EQ(Indexes(), QStringList{u"Idx_SmsRecordDetailsOwnState"_s});
    ExpectEverySendReadRight("next start");
}

} // namespace
