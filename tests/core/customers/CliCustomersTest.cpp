// telvoro-cli's local customer commands as a script sees them: the group tree with counts, a
// group's list and quick search, the import with the dialog's checks and message, the export
// read back by the import, and the reminders of a day, all as the account's local user and
// without the gateway; exit status 1 for what the data refuses, 2 for bad usage.
#include "TextWorkbook.h"
#include "CliRun.h"

#include "core/account/SignIn.h"
#include "core/customers/CustomerStore.h"
#include "core/customers/CustomerType.h"
#include "core/db/DataModule.h"
#include "core/db/Database.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using TRun = TCliRun;

class CliCustomers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cli = QStringLiteral(TELVORO_BINARY_DIR "/bin/telvoro-cli");
        ASSERT_TRUE(QFileInfo::exists(m_cli)) << "telvoro-cli is built with the tests";
        dm = std::make_unique<TDataModule1>(m_dir.path());
        ASSERT_TRUE(SignInLocalUser(*dm, u"other"_s, QString(), false));
        otherRoot = TCustomerType::LoadTypes(*dm).value(0).ID;
        Add(otherRoot, u"13900000009"_s, u"别人的客户"_s, u"1990-12-30"_s);
        ASSERT_TRUE(SignInLocalUser(*dm, u"acct"_s, QString(), false));
        root = TCustomerType::LoadTypes(*dm).value(0).ID;
        sub = TCustomerType::AddType(*dm, root, u"VIP"_s);
        Add(root, u"13800000001"_s, u"张三"_s, u"1988-12-30"_s);
        Add(root, u"13800000002"_s, u"李四"_s, u"1899-12-30"_s); // no birthday
        Add(root, u"13800000003"_s, u"王五"_s, QString());       // none either
        Add(sub, u"13800000004"_s, u"赵六"_s, u"2001-06-01"_s);
    }

    void Add(qint64 typeId, const QString &number, const QString &name, const QString &birthday)
    {
        TCustomerStore store(*dm);
        qint64 id = 0;
        ASSERT_EQ(store.SaveCustomer(id, typeId,
                                     {{u"MobileNumber"_s, number}, {u"Name"_s, name}, {u"Birthday"_s, birthday}}),
                  TCustomerStore::TSaveResult::Saved);
    }

    TRun Run(const QStringList &args)
    {
        QProcess p;
        p.start(m_cli, QStringList{u"--data-dir"_s, m_dir.path(), u"--account"_s, u"acct"_s} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QStringList Numbers(const QJsonValue &list)
    {
        QStringList numbers;
        for (const QJsonValue &v : list.toArray())
            numbers << v[u"mobileNumber"_s].toString();
        return numbers;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TDataModule1> dm;
    QString m_cli;
    qint64 root = 0;
    qint64 sub = 0;
    qint64 otherRoot = 0;
};

TEST_F(CliCustomers, ListsTheAccountsGroupsAndCustomers)
{
    TRun r = Run({u"groups"_s, u"--json"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray groups = r.Json().toArray();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0][u"title"_s].toString(), u"客户"_s);
    EXPECT_EQ(groups[0][u"customerCount"_s].toInteger(), 3);
    EXPECT_EQ(groups[1][u"parentGroupId"_s].toInteger(), root);
    EXPECT_EQ(groups[1][u"customerCount"_s].toInteger(), 1);

    // A group's own customers, not its subgroup's; the quick search within it.
    r = Run({u"customers"_s, u"list"_s, u"--group"_s, QString::number(root), u"--json"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Numbers(r.Json()), (QStringList{u"13800000001"_s, u"13800000002"_s, u"13800000003"_s}));
    r = Run({u"customers"_s, u"list"_s, u"--group"_s, QString::number(root), u"--search"_s, u"李"_s, u"--json"_s});
    EXPECT_EQ(Numbers(r.Json()), QStringList{u"13800000002"_s});
    r = Run({u"customers"_s, u"list"_s, u"--all"_s});
    EXPECT_EQ(r.out.split(u'\n', Qt::SkipEmptyParts).size(), 5) << r.out.toStdString(); // header and 4 customers

    // What the data refuses is 1, bad usage 2; another account's group is no group here.
    const struct
    {
        QStringList args;
        int exitCode;
    } refusals[] = {
        {{u"customers"_s, u"list"_s, u"--group"_s, QString::number(otherRoot)}, 1},
        {{u"customers"_s, u"list"_s}, 2},
        {{u"customers"_s, u"list"_s, u"--group"_s, u"x"_s}, 1},
        {{u"customers"_s, u"remove"_s}, 2},
        {{u"reminders"_s, u"--date"_s, u"2026-13-01"_s}, 2},
        {{u"customers"_s, u"export"_s, u"--all"_s, m_dir.filePath(u"a.csv"_s)}, 2},
    };
    for (const auto &c : refusals) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_FALSE(r.err.isEmpty());
    }
}

// On the 30th of December only a real birthday of that day is due: "1899-12-30" and an empty
// birthday mean that no birthday is set.
TEST_F(CliCustomers, RemindersOfADayListOnlyDatesThatAreSet)
{
    TRun r = Run({u"reminders"_s, u"--date"_s, u"2026-12-30"_s, u"--json"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray fields = r.Json().toArray();
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0][u"field"_s].toString(), u"Birthday"_s);
    EXPECT_EQ(Numbers(fields[0][u"customers"_s]), QStringList{u"13800000001"_s});
    r = Run({u"reminders"_s, u"--date"_s, u"2027-06-01"_s});
    EXPECT_TRUE(r.out.contains(u"13800000004\t赵六"_s)) << r.out.toStdString();
}

// The import gives the dialog's counts and message; the export is read back by the import.
// A customer list saved by most tools today (UTF-8, no byte order mark) and the same list as
// CSV from LibreOffice store their Chinese names, as the dialog does.
TEST_F(CliCustomers, ImportsUtf8WithoutMarkAndCsv)
{
    for (const QString &file : {u"std-utf8.txt"_s, u"std-libreoffice.csv"_s}) {
        SCOPED_TRACE(file.toStdString());
        const qint64 group = TCustomerType::AddType(*dm, 0, file);
        TRun r = Run({u"customers"_s, u"import"_s, QStringLiteral(TELVORO_FIXTURES_DIR "/customers/") + file,
                      u"--group"_s, QString::number(group), u"--layout"_s, u"standard"_s, u"--json"_s});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.Json().toObject()[u"imported"_s].toInteger(), 3);
        r = Run({u"customers"_s, u"list"_s, u"--group"_s, QString::number(group), u"--search"_s, u"13900000001"_s,
                 u"--json"_s});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(u"张三"_s)) << r.out.toStdString();
    }
}

// A CSV whose quote is never closed imports nothing: the command fails, names the line, and
// the group holds none of the rows, not even those before the fault.
TEST_F(CliCustomers, ABrokenCsvImportsNothingAndFails)
{
    const QString file = m_dir.filePath(u"broken.csv"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(u"手机号码,姓名\r\n13700000001,甲\r\n13700000002,\"乙\r\n13700000003,丙\r\n"_s.toUtf8());
    }
    const qint64 group = TCustomerType::AddType(*dm, 0, u"空组"_s);
    const TRun r = Run({u"customers"_s, u"import"_s, file, u"--group"_s, QString::number(group)});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(u"第3行：双引号没有闭合，没有导入任何记录。"_s)) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains(u"导入成功"_s)) << r.out.toStdString();
    Statement q(dm->Db(), u"select count(*) from CustomerInfo where TypeId=?"_s);
    q.bind(1, group);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnInt(0), 0);
}

TEST_F(CliCustomers, ImportsLikeTheDialogAndExportsWhatTheImportReads)
{
    const QString book = m_dir.filePath(u"客户.xlsx"_s);
    ASSERT_TRUE(WriteTextWorkbook(book, {{u"手机"_s, u"姓名"_s, u"称呼"_s, u"单位"_s, u"电话"_s, u"QQ"_s, u"生日"_s},
                                         {u"13700000001"_s, u"甲"_s, u""_s, u""_s, u""_s, u""_s, u"1990-03-04"_s},
                                         {u"1370000"_s, u"无效"_s},
                                         {u"13800000001"_s, u"已有"_s},
                                         {u"13700000002"_s, u"乙"_s}}));
    TRun r = Run({u"customers"_s, u"import"_s, book, u"--group"_s, QString::number(root), u"--json"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject result = r.Json().toObject();
    EXPECT_EQ(result[u"imported"_s].toInteger(), 2);
    EXPECT_EQ(result[u"rowsRead"_s].toInteger(), 4);
    EXPECT_EQ(result[u"invalid"_s].toInteger(), 1);
    EXPECT_EQ(result[u"duplicates"_s].toInteger(), 1);
    const QString message = result[u"message"_s].toString();
    EXPECT_TRUE(message.startsWith(u"导入成功！2条记录被导入，耗时："_s)) << message.toStdString();
    EXPECT_TRUE(message.endsWith(u"（共4条记录，1条手机号码无效，1条手机号码重复）"_s)) << message.toStdString();

    // Exported as text and as a workbook, each imported into the empty subgroup's sibling.
    for (const QString &name : {u"out.txt"_s, u"out.xlsx"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = m_dir.filePath(name);
        r = Run({u"customers"_s, u"export"_s, u"--group"_s, QString::number(root), file});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const qint64 copy = TCustomerType::AddType(*dm, 0, name);
        r = Run({u"customers"_s, u"import"_s, file, u"--group"_s, QString::number(copy), u"--json"_s});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.Json()[u"imported"_s].toInteger(), 5);
        const auto rows = [&](qint64 typeId) {
            QStringList values;
            Statement q(dm->Db(), u"select MobileNumber||'|'||Name||'|'||Birthday from CustomerInfo where TypeId=? "
                                  "order by MobileNumber"_s);
            q.bind(1, typeId);
            while (q.step())
                values << q.columnText(0);
            return values;
        };
        EXPECT_EQ(rows(copy), rows(root));
    }
}

} // namespace
