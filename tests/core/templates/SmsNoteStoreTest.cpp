// The template library on a real encrypted database.

#include "core/templates/SmsNoteStore.h"

#include "core/db/DataModule.h"
#include "core/db/Database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Members are destroyed in reverse order: the store goes first, then the database it uses, then
// the directory that holds it.
class SmsNoteStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh database in its own temporary directory.
        dm = std::make_unique<TDataModule1>(dir.path());
        ASSERT_TRUE(dm->IsOpen()) << dm->LastError().toStdString();
        store = std::make_unique<TSmsNoteStore>(dm->Db());
    }

    // The id stays -1 if AddType fails; the failure is recorded without stopping the test.
    qint64 AddType(const QString &name)
    {
        qint64 id = -1;
        EXPECT_TRUE(store->AddType(name, id)) << store->LastError().toStdString();
        return id;
    }

    qint64 AddNote(qint64 typeId, const QString &text)
    {
        qint64 id = -1;
        EXPECT_TRUE(store->AddNote(typeId, text, id)) << store->LastError().toStdString();
        return id;
    }

    // Lists a group's texts in store order and checks that each item carries that group's id.
    QStringList Texts(qint64 typeId)
    {
        QList<TSmsNoteItem> notes;
        EXPECT_TRUE(store->ListNotes(typeId, notes)) << store->LastError().toStdString();
        QStringList texts;
        for (const TSmsNoteItem &n : notes) {
            EXPECT_EQ(n.TypeId, typeId);
            texts << n.SmsNote;
        }
        return texts;
    }

    // Inserts a sent record directly, with bound parameters, so that ListSentNotes has history to
    // read.
    void AddSent(int userId, const QString &text, const QString &sendTime)
    {
        Statement q(dm->Db(), QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,TotalCount,SendCount,"
                                             "SmsNote) values(?,'1',?,1,1,?)"));
        ASSERT_TRUE(q.bind(1, userId) && q.bind(2, sendTime) && q.bind(3, text) && q.exec())
            << q.errorText().toStdString();
    }

    QTemporaryDir dir;
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<TSmsNoteStore> store;
};

// A fresh database holds exactly one group, the sent group, with id SentTypeId.
TEST_F(SmsNoteStoreTest, NewDatabaseHasOnlyTheSentGroup)
{
    QList<TSmsType> types;
    ASSERT_TRUE(store->LoadTypes(types));
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0].ID, TSmsNoteStore::SentTypeId);
    EXPECT_EQ(types[0].Name, QStringLiteral("已发送"));
}

// Ids grow with each addition, and an empty name is accepted. Quotes in a new name are stored
// verbatim. The sent group lists first, then the others by id.
TEST_F(SmsNoteStoreTest, GroupsAreAddedRenamedAndListedByIdWithEmptyNamesKept)
{
    const qint64 a = AddType(QStringLiteral("节日问候"));
    const qint64 b = AddType(QString());
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    ASSERT_TRUE(store->RenameType(a, QStringLiteral("O'Neil's \"促销\"")));

    QList<TSmsType> types;
    ASSERT_TRUE(store->LoadTypes(types));
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[1].ID, a);
    EXPECT_EQ(types[1].Name, QStringLiteral("O'Neil's \"促销\""));
    EXPECT_EQ(types[2].ID, b);
    EXPECT_EQ(types[2].Name, QString());
}

// Only the dropped group and its templates disappear; the other group and group 0 keep theirs.
TEST_F(SmsNoteStoreTest, DeletingAGroupDeletesItsTemplatesAndNoOtherGroups)
{
    const qint64 keep = AddType(QStringLiteral("保留"));
    const qint64 drop = AddType(QStringLiteral("删除"));
    AddNote(keep, QStringLiteral("k1"));
    AddNote(drop, QStringLiteral("d1"));
    AddNote(drop, QStringLiteral("d2"));
    AddNote(0, QStringLiteral("ungrouped"));

    ASSERT_TRUE(store->DeleteType(drop)) << store->LastError().toStdString();

    EXPECT_EQ(Texts(drop), QStringList());
    EXPECT_EQ(Texts(keep), QStringList{QStringLiteral("k1")});
    EXPECT_EQ(Texts(0), QStringList{QStringLiteral("ungrouped")});
    QList<TSmsType> types;
    ASSERT_TRUE(store->LoadTypes(types));
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[1].ID, keep);
}

TEST_F(SmsNoteStoreTest, AFailedGroupDeleteKeepsTheGroupAndItsTemplates)
{
    const qint64 id = AddType(QStringLiteral("组"));
    AddNote(id, QStringLiteral("t1"));
    // The second statement of the delete fails, after the first already removed the group row.
    ASSERT_TRUE(dm->Db().exec(
        QStringLiteral("create trigger keep_notes before delete on SmsNotes begin select raise(abort,'locked'); end")));

    EXPECT_FALSE(store->DeleteType(id));
    EXPECT_FALSE(store->LastError().isEmpty());
    QList<TSmsType> types;
    ASSERT_TRUE(store->LoadTypes(types));
    EXPECT_EQ(types.size(), 2);
    EXPECT_EQ(Texts(id), QStringList{QStringLiteral("t1")});
}

// The texts cover quotes, SQL-looking text, CRLF, tab, % _ \, a surrogate pair, 10000 characters
// and an empty string. Each must survive add, update and delete, then all are imported in order.
TEST_F(SmsNoteStoreTest, TemplatesKeepEveryCharacterThroughAddEditAndImport)
{
    const QStringList texts = {
        QStringLiteral("it's"),
        QStringLiteral("''"),
        QStringLiteral("'); delete from SmsNotes; --"),
        QStringLiteral("多行\r\n第二行\t%_\\ 😀"),
        QString(10000, u'长'),
        QString(),
    };
    const qint64 group = AddType(QStringLiteral("组"));
    for (const QString &text : texts) {
        const qint64 id = AddNote(group, text);
        EXPECT_EQ(Texts(group).last(), text);
        ASSERT_TRUE(store->UpdateNote(id, text + u'\''));
        EXPECT_EQ(Texts(group).last(), text + u'\'');
        ASSERT_TRUE(store->DeleteNote(id));
    }
    ASSERT_TRUE(store->ImportNotes(group, texts)) << store->LastError().toStdString();
    EXPECT_EQ(Texts(group), texts);
}

// Single adds and ImportNotes both keep insertion order within a group.
TEST_F(SmsNoteStoreTest, ListsAreByGroupInTheOrderAdded)
{
    const qint64 a = AddType(QStringLiteral("A"));
    const qint64 b = AddType(QStringLiteral("B"));
    AddNote(a, QStringLiteral("a1"));
    AddNote(b, QStringLiteral("b1"));
    AddNote(0, QStringLiteral("zero"));
    AddNote(a, QStringLiteral("a2"));
    ASSERT_TRUE(store->ImportNotes(a, {QStringLiteral("a3"), QStringLiteral("a4")}));

    EXPECT_EQ(Texts(a),
              (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4")}));
    EXPECT_EQ(Texts(b), QStringList{QStringLiteral("b1")});
    // Group 0 is the sent group's id; templates stored under it show under "用语分组".
    EXPECT_EQ(Texts(0), QStringList{QStringLiteral("zero")});
}

TEST_F(SmsNoteStoreTest, AFailedImportStoresNothing)
{
    const qint64 group = AddType(QStringLiteral("组"));
    AddNote(group, QStringLiteral("before"));
    // The trigger rejects only "bad". Because of that, "a" is not kept either, which shows the
    // import is all or nothing.
    ASSERT_TRUE(dm->Db().exec(QStringLiteral("create trigger no_bad before insert on SmsNotes when new.SmsNote='bad' "
                                             "begin select raise(abort,'bad'); end")));

    EXPECT_FALSE(store->ImportNotes(group, {QStringLiteral("a"), QStringLiteral("bad"), QStringLiteral("c")}));
    EXPECT_EQ(Texts(group), QStringList{QStringLiteral("before")});
}

// Each text appears once, ordered by its latest send from that account. For account 1, 促销's latest
// send is later than 旧通知's, so 促销 comes first. Account 2's later send of 旧通知 does not move it for
// account 1.
TEST_F(SmsNoteStoreTest, SentTextsAreThoseOfOneAccountOnceNewestFirst)
{
    AddSent(1, QStringLiteral("旧通知"), QStringLiteral("2024-05-01 08:00:00"));
    AddSent(1, QStringLiteral("促销"), QStringLiteral("2024-05-02 09:00:00"));
    AddSent(2, QStringLiteral("会员日"), QStringLiteral("2024-05-03 10:00:00"));
    // Sent again later by another account: account 1 still lists it at its own last send.
    AddSent(2, QStringLiteral("旧通知"), QStringLiteral("2024-05-04 11:00:00"));
    AddSent(1, QStringLiteral("促销"), QStringLiteral("2024-04-01 07:00:00"));
    AddSent(1, QStringLiteral("旧通知"), QStringLiteral("2024-04-15 07:00:00"));

    const auto sent = [this](qint64 userId) {
        QList<TSmsNoteItem> notes;
        EXPECT_TRUE(store->ListSentNotes(userId, notes)) << store->LastError().toStdString();
        QStringList texts;
        for (const TSmsNoteItem &n : notes) {
            texts << n.SmsNote;
            // Every sent item carries type id 0.
            EXPECT_EQ(n.TypeId, 0);
        }
        return texts;
    };
    EXPECT_EQ(sent(1), (QStringList{QStringLiteral("促销"), QStringLiteral("旧通知")}));
    EXPECT_EQ(sent(2), (QStringList{QStringLiteral("旧通知"), QStringLiteral("会员日")}));
    EXPECT_TRUE(sent(3).isEmpty());
}

} // namespace
