// The thin wrapper over SQLCipher: keys, first-read checks, bound values, transactions.

#include "DbTestHelpers.h"

#include <QFileInfo>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Tests for the Database, Statement and Transaction wrapper. They check that a key that does not
// fit the file is refused at open, and that missing files are not created. They cover typed
// binding, reuse of a statement after reset, and errors returned as values rather than thrown.
// Transactions roll back unless committed, writers wait for each other, temp-only transactions
// need no file lock, table listing skips engine tables, and backups come out consistent. The
// fixture supplies a temporary folder and the Rows, Count, ReadBytes and FileMode helpers.
// kNotADatabase is the error code expected after a key mismatch.
constexpr int kNotADatabase = 26; // SQLite's result code SQLITE_NOTADB

class DatabaseTest : public DbFolderTest
{
protected:
    // Builds a path inside the fixture's temporary folder.
    QString Path(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }

    // A file with one table and one row, written with `key` (empty: plain SQLite).
    bool MakeFile(const QString &path, const QString &key)
    {
        Database db;
        // False if either the open or the statements fail; the connection closes when db goes out
        // of scope.
        return db.open(path, key) && db.exec(QStringLiteral("create table t (v text); insert into t values('x')"));
    }
};

// One key combination: the key the file is written with, the key it is read with, and whether
// opening must succeed; an empty key means plain SQLite.
struct KeyCase
{
    const char *name;
    const char *writeKey;
    const char *readKey;
    bool opens;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class DatabaseKeyTest : public DatabaseTest, public ::testing::WithParamInterface<KeyCase>
{
};

// Opening must fail at open() itself (not at some later statement) whenever the key does not
// fit the file, because that is what sends a plain file into migration.
TEST_P(DatabaseKeyTest, OpensOnlyWithTheMatchingKey)
{
    const KeyCase &c = GetParam();
    const QString path = Path("k.db");
    ASSERT_TRUE(MakeFile(path, QString::fromUtf8(c.writeKey)));

    Database db;
    // open() itself must report the outcome; after a mismatch the code is 26, not a later
    // statement's error.
    EXPECT_EQ(db.open(path, QString::fromUtf8(c.readKey)), c.opens) << db.errorText();
    EXPECT_EQ(db.isOpen(), c.opens);
    if (c.opens)
        EXPECT_EQ(Rows(db, QStringLiteral("select v from t")), QStringList{QStringLiteral("x")});
    else
        EXPECT_EQ(db.errorCode(), kNotADatabase) << db.errorText();
}

// The lambda turns each case name into the test name suffix; same_key uses a quote and a hash to
// show such characters work in a key.
INSTANTIATE_TEST_SUITE_P(Keys, DatabaseKeyTest,
                         ::testing::Values(KeyCase{"same_key", "k1#'", "k1#'", true},
                                           KeyCase{"wrong_key", "k1", "k2", false},
                                           KeyCase{"key_missing", "k1", "", false},
                                           KeyCase{"key_on_plain_file", "", "k1", false},
                                           KeyCase{"plain_file_plain", "", "", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, KeyedFileIsEncryptedAndPrivate)
{
    const QString path = Path("enc.db");
    ASSERT_TRUE(MakeFile(path, QStringLiteral("secret")));
    const QByteArray bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 16);
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    // Neither the file header nor the schema text is readable in the file.
    EXPECT_FALSE(bytes.contains("create table t")); // the schema text is not in the clear
    EXPECT_EQ(FileMode(path), 0600);
}

TEST_F(DatabaseTest, ReadOnlyAndReadWriteDoNotCreateMissingFiles)
{
    // Only the creating mode may create a file; both of these modes must fail and leave no file
    // behind.
    for (Database::OpenMode mode : {Database::OpenMode::ReadOnly, Database::OpenMode::ReadWrite}) {
        Database db;
        EXPECT_FALSE(db.open(Path("missing.db"), QStringLiteral("k"), mode));
        EXPECT_FALSE(QFileInfo::exists(Path("missing.db")));
        EXPECT_FALSE(db.errorText().isEmpty());
    }
}

TEST_F(DatabaseTest, OpenFailsCleanlyInAFolderThatCannotExist)
{
    ASSERT_TRUE(WriteBytes(Path("afile"), "x"));
    Database db;
    // The parent path is a regular file, so no folder can be created under it.
    EXPECT_FALSE(db.open(Path("afile") + QStringLiteral("/sub.db"), QStringLiteral("k")));
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(db.errorText().isEmpty());
}

TEST_F(DatabaseTest, BoundValuesRoundTripWithTheirTypes)
{
    Database db;
    ASSERT_TRUE(db.open(Path("b.db"), QStringLiteral("k")));
    ASSERT_TRUE(db.exec(QStringLiteral("create table t (a, b, c, d, e)")));
    Statement ins(db, QStringLiteral("insert into t values(?,?,?,?,?)"));
    const QString tricky = QStringLiteral("O'Brien \"x\"; drop table t; -- 已发送 %_");
    const QByteArray blob("\0\1\2", 3);
    // 1 << 40 needs more than 32 bits, so the round trip shows 64-bit binding; placeholders are
    // numbered from 1.
    ASSERT_TRUE(ins.bind(1, qint64(1) << 40));
    ASSERT_TRUE(ins.bind(2, 2.5));
    // Quotes, SQL text, non-ASCII and LIKE wildcards come back unchanged because the value is
    // bound, never spliced into the SQL.
    ASSERT_TRUE(ins.bind(3, tricky));
    ASSERT_TRUE(ins.bindNull(4));
    // The blob holds NUL bytes and keeps all 3 of them.
    ASSERT_TRUE(ins.bind(5, blob));
    ASSERT_TRUE(ins.exec()) << ins.errorText();
    // The first row of a new table gets rowid 1.
    EXPECT_EQ(db.lastInsertRowId(), 1);

    Statement sel(db, QStringLiteral("select a, b, c, d, e from t"));
    ASSERT_TRUE(sel.step());
    EXPECT_EQ(sel.columnType(0), Statement::Type::Integer);
    EXPECT_EQ(sel.columnInt(0), qint64(1) << 40);
    EXPECT_EQ(sel.columnType(1), Statement::Type::Float);
    EXPECT_DOUBLE_EQ(sel.columnDouble(1), 2.5);
    EXPECT_EQ(sel.columnText(2), tricky);
    EXPECT_TRUE(sel.columnIsNull(3));
    EXPECT_EQ(sel.columnBlob(4), blob);
    EXPECT_EQ(sel.columnName(2), QStringLiteral("c"));
    // Running out of rows is not an error: step is false and ok stays true.
    EXPECT_FALSE(sel.step());
    EXPECT_TRUE(sel.ok());
    EXPECT_EQ(Count(db, QStringLiteral("t")), 1);
}

TEST_F(DatabaseTest, StatementRunsAgainAfterResetWithNewBindings)
{
    Database db;
    ASSERT_TRUE(db.open(Path("r.db"), QStringLiteral("k")));
    ASSERT_TRUE(db.exec(QStringLiteral("create table t (v integer)")));
    Statement ins(db, QStringLiteral("insert into t values(?)"));
    for (int i = 1; i <= 3; ++i) {
        // Each exec leaves the statement ready for new bindings, giving rows 1, 2, 3.
        ASSERT_TRUE(ins.bind(1, i));
        ASSERT_TRUE(ins.exec());
    }
    EXPECT_EQ(Rows(db, QStringLiteral("select group_concat(v) from t")), QStringList{QStringLiteral("1,2,3")});
}

TEST_F(DatabaseTest, ErrorsTravelAsValues)
{
    Database db;
    ASSERT_TRUE(db.open(Path("e.db"), QStringLiteral("k")));
    EXPECT_FALSE(db.exec(QStringLiteral("select * from nowhere")));
    EXPECT_FALSE(db.errorText().isEmpty());

    // A statement that fails to prepare reports !ok, and later step or bind calls fail rather than
    // crash.
    Statement bad(db, QStringLiteral("select * from nowhere"));
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad.step());
    EXPECT_FALSE(bad.bind(1, 1));

    // A second statement in one prepared text would silently never run: refused.
    Statement two(db, QStringLiteral("create table a (x); create table b (x)"));
    EXPECT_FALSE(two.ok());
    EXPECT_FALSE(db.hasTable(QStringLiteral("a")));

    ASSERT_TRUE(db.exec(QStringLiteral("create table u (v unique)")));
    Statement ins(db, QStringLiteral("insert into u values(?)"));
    ASSERT_TRUE(ins.bind(1, 1) && ins.exec());
    // Running again with the same bound value breaks the unique constraint; the statement keeps
    // the error text.
    EXPECT_FALSE(ins.exec());
    EXPECT_FALSE(ins.errorText().isEmpty());

    Database closed;
    // Statements on a never-opened Database fail as values too.
    Statement onClosed(closed, QStringLiteral("select 1"));
    EXPECT_FALSE(onClosed.ok());
    EXPECT_FALSE(closed.exec(QStringLiteral("select 1")));
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted)
{
    Database db;
    ASSERT_TRUE(db.open(Path("t.db"), QStringLiteral("k")));
    ASSERT_TRUE(db.exec(QStringLiteral("create table t (v)")));
    {
        // Destroying an uncommitted transaction rolls it back.
        Transaction txn(db);
        ASSERT_TRUE(txn.active());
        ASSERT_TRUE(db.exec(QStringLiteral("insert into t values(1)")));
    }
    EXPECT_EQ(Count(db, QStringLiteral("t")), 0);
    {
        Transaction txn(db);
        ASSERT_TRUE(db.exec(QStringLiteral("insert into t values(2)")));
        // After commit the transaction is inactive, so its destructor does nothing.
        EXPECT_TRUE(txn.commit());
        EXPECT_FALSE(txn.active());
    }
    EXPECT_EQ(Count(db, QStringLiteral("t")), 1);
    {
        Transaction txn(db);
        ASSERT_TRUE(db.exec(QStringLiteral("insert into t values(3)")));
        txn.rollback();
        // After rollback there is nothing left to commit.
        EXPECT_FALSE(txn.commit());
    }
    EXPECT_EQ(Count(db, QStringLiteral("t")), 1);
}

// Two connections that both read and then write inside a transaction: the second waits for the
// first to commit instead of failing with "database is locked" (as a customer import beside a
// running send does).
TEST_F(DatabaseTest, TwoWritersWaitForEachOther)
{
    Database first;
    Database second;
    ASSERT_TRUE(first.open(Path("w.db"), QStringLiteral("k")));
    ASSERT_TRUE(first.exec(QStringLiteral("create table t (v)")));
    // The second connection opens after the table exists.
    ASSERT_TRUE(second.open(Path("w.db"), QStringLiteral("k")));

    // Held by pointer so the helper thread can commit it.
    auto firstTxn = std::make_unique<Transaction>(first);
    ASSERT_TRUE(firstTxn->active());
    ASSERT_TRUE(first.exec(QStringLiteral("insert into t values(1)")));
    std::thread finish([&] {
        // The first transaction stays open for 400 ms while the second connection tries to begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_TRUE(firstTxn->commit()) << first.errorText().toStdString();
    });
    {
        Transaction txn(second);
        EXPECT_TRUE(txn.active()) << second.errorText().toStdString();
        // Seeing the committed row shows the second transaction began only after the first
        // committed, so its begin waited for the write lock instead of failing.
        EXPECT_EQ(Count(second, QStringLiteral("t")), 1) << "began before the other writer committed";
        EXPECT_TRUE(second.exec(QStringLiteral("insert into t values(2)"))) << second.errorText().toStdString();
        EXPECT_TRUE(txn.commit()) << second.errorText().toStdString();
    }
    finish.join();
    EXPECT_EQ(Rows(first, QStringLiteral("select v from t order by v")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // A read-only connection still gets its (reading) transaction.
    Database reader;
    ASSERT_TRUE(reader.open(Path("w.db"), QStringLiteral("k"), Database::OpenMode::ReadOnly));
    // Beginning a transaction on a read-only connection must still succeed.
    Transaction readTxn(reader);
    EXPECT_TRUE(readTxn.active()) << reader.errorText().toStdString();
}

// A transaction that writes only its connection's temporary tables (a variable send being
// counted, a gateway report) goes ahead while another program holds the write lock of the file.
TEST_F(DatabaseTest, WritingTemporaryTablesNeedsNoLockOnTheFile)
{
    Database other;
    Database mine;
    ASSERT_TRUE(other.open(Path("t.db"), QStringLiteral("k")));
    ASSERT_TRUE(other.exec(QStringLiteral("create table t (v)")));
    ASSERT_TRUE(mine.open(Path("t.db"), QStringLiteral("k")));
    ASSERT_TRUE(mine.exec(QStringLiteral("create temporary table tmpRows (v)")));
    // The other connection holds an open write transaction on the file.
    Transaction held(other);
    ASSERT_TRUE(other.exec(QStringLiteral("insert into t values(1)")));

    // TempTablesOnly begins without taking the file's write lock, so it does not wait on the held
    // transaction.
    Transaction txn(mine, Transaction::Scope::TempTablesOnly);
    ASSERT_TRUE(txn.active()) << mine.errorText().toStdString();
    EXPECT_TRUE(mine.exec(QStringLiteral("insert into tmpRows values(1)"))) << mine.errorText().toStdString();
    EXPECT_TRUE(txn.commit()) << mine.errorText().toStdString();
    EXPECT_EQ(Count(mine, QStringLiteral("tmpRows")), 1);
}

TEST_F(DatabaseTest, TableNamesLeaveOutTheEnginesOwnTables)
{
    Database db;
    ASSERT_TRUE(db.open(Path("n.db"), QStringLiteral("k")));
    // AUTOINCREMENT makes SQLite add its own sequence table, which tableNames must leave out; tmpX
    // is temporary.
    ASSERT_TRUE(db.exec(QStringLiteral("create table Bb (id integer primary key autoincrement); "
                                       "create table aa (x); create temp table tmpX (y)")));
    EXPECT_EQ(db.tableNames(), (QStringList{QStringLiteral("Bb"), QStringLiteral("aa")}));
    // hasTable ignores case but does not see temporary tables.
    EXPECT_TRUE(db.hasTable(QStringLiteral("bB")));
    EXPECT_FALSE(db.hasTable(QStringLiteral("tmpX")));
}

TEST_F(DatabaseTest, BackupCopiesAConsistentEncryptedFile)
{
    Database db;
    ASSERT_TRUE(db.open(Path("src.db"), QStringLiteral("k")));
    ASSERT_TRUE(db.exec(QStringLiteral("create table t (v); insert into t values('a')")));
    // Another connection's open transaction must not leak into the copy.
    Database writer;
    ASSERT_TRUE(writer.open(Path("src.db"), QStringLiteral("k")));
    // The open writer's uncommitted row must not reach the copy.
    Transaction txn(writer);
    ASSERT_TRUE(writer.exec(QStringLiteral("insert into t values('uncommitted')")));
    // The copy is written with the key given here.
    ASSERT_TRUE(db.backupTo(Path("copy.db"), QStringLiteral("k"))) << db.errorText();

    Database copy;
    ASSERT_TRUE(copy.open(Path("copy.db"), QStringLiteral("k"), Database::OpenMode::ReadOnly)) << copy.errorText();
    EXPECT_EQ(Rows(copy, QStringLiteral("select v from t")), QStringList{QStringLiteral("a")});
    // The copy is encrypted as well, and it opens with that key.
    EXPECT_FALSE(ReadBytes(Path("copy.db")).startsWith("SQLite format 3"));
}

} // namespace
