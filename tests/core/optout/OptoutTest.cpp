// The unsubscribe list of an account: which replies put their sender on it (fetched from the
// loopback gateway), adding, removing, leaving listed numbers out of a send, import and export.

#include "LoopbackGateway.h"
#include "OpenDatabaseTest.h"
#include "TextWorkbook.h"

#include "core/app/Clock.h"
#include "core/gateway/SmsInterface.h"
#include "core/optout/OptoutReply.h"
#include "core/optout/OptoutStore.h"
#include "core/sending/SendRecordStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Parsed once from the default setting and shared by every test that uses the standard word list.
const QStringList kWords = OptoutReply::ParseWords(OptoutReply::DefaultWords());

// A reply counts only when the whole text, once its blanks are trimmed and its full-width forms
// and case are folded, equals one of the words; a word inside a longer text does not count.
TEST(OptoutReply, WholeTrimmedReplyIgnoringCaseAndFullWidthForms)
{
    const struct
    {
        QString reply;
        bool optout;
    } cases[] = {
        {QStringLiteral("TD"), true},
        {QStringLiteral(" 退订 "), true},
        {QStringLiteral("ｔｄ"), true},          // full-width, lower case
        {QStringLiteral("\u3000ＴＤ\u3000"), true}, // ideographic blanks
        {QStringLiteral("t"), true},
        {QStringLiteral("００００"), true},
        {QStringLiteral("取消"), true},
        {QStringLiteral("退订吧"), false}, // a sentence, not the word
        {QStringLiteral("TDD"), false},
        {QStringLiteral("好的，谢谢"), false},
        {QStringLiteral("   "), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OptoutReply::IsOptoutReply(c.reply, kWords), c.optout) << c.reply.toStdString();

    // The list is a setting: its own separators, and nothing recognised when it is empty.
    EXPECT_EQ(OptoutReply::ParseWords(QStringLiteral(" STOP，停止; 不要 ")),
              (QStringList{QStringLiteral("STOP"), QStringLiteral("停止"), QStringLiteral("不要")}));
    EXPECT_TRUE(OptoutReply::IsOptoutReply(QStringLiteral("ｓｔｏｐ"), OptoutReply::ParseWords(QStringLiteral("STOP"))));
    EXPECT_FALSE(OptoutReply::IsOptoutReply(QStringLiteral("TD"), OptoutReply::ParseWords(QString())));
}

class OptoutStoreTest : public TOpenDatabaseTest
{
protected:
    // Every account's list lives in the same database, kept apart by the user id the store is
    // built with.
    TOptoutStore Store(qint64 userId = 1) { return TOptoutStore(dm->Db(), userId); }

    // Sorted so comparisons do not depend on the order the store returns rows in.
    QStringList Listed(qint64 userId = 1)
    {
        QStringList numbers;
        EXPECT_TRUE(Store(userId).Numbers(numbers));
        numbers.sort();
        return numbers;
    }

    // Time passed to the store calls; reply entries keep the reply's own time instead, as the
    // first test shows.
    const QDateTime when{QDate(2026, 12, 13), QTime(10, 0)};
};

// The replies the gateway answers, in its field order: sender, receiving number, time, text.
QByteArray StateWithReplies(const QList<QStringList> &replies)
{
    // Starts from the simulator's demo state and replaces only the replies of its first account.
    QJsonObject state = QJsonDocument::fromJson(TGatewaySim::DemoState()).object();
    QJsonArray accounts = state.value(QStringLiteral("accounts")).toArray();
    QJsonObject demo = accounts.at(0).toObject();
    QJsonArray list;
    for (const QStringList &r : replies)
        list.append(QJsonObject{{QStringLiteral("from"), r.at(0)},
                                {QStringLiteral("to"), r.at(1)},
                                {QStringLiteral("time"), r.at(2)},
                                {QStringLiteral("text"), r.at(3)}});
    demo.insert(QStringLiteral("replies"), list);
    // QJsonArray and QJsonObject return copies, so each edited level has to be written back into
    // its parent.
    accounts.replace(0, demo);
    state.insert(QStringLiteral("accounts"), accounts);
    return QJsonDocument(state).toJson();
}

TEST_F(OptoutStoreTest, FetchedUnsubscribeRepliesPutTheirSendersOnTheAccountsList)
{
    const QString access = QStringLiteral("106900001001");
    TLoopbackGateway gw(StateWithReplies({
        {QStringLiteral("13800000001"), access, QStringLiteral("20261201093000"), QStringLiteral("TD")},
        {QStringLiteral("13800000002"), access, QStringLiteral("20261201093100"), QStringLiteral(" 退订 ")},
        {QStringLiteral("13800000003"), access, QStringLiteral("20261201093200"), QStringLiteral("ｔｄ")},
        {QStringLiteral("13800000004"), access, QStringLiteral("20261201093300"), QStringLiteral("退订吧")},
        // The same number twice, and a sender that is no mobile number.
        {QStringLiteral("13800000001"), access, QStringLiteral("20261202080000"), QStringLiteral("T")},
        {access, QStringLiteral("13800000005"), QStringLiteral("20261202080000"), QStringLiteral("TD")},
    }));
    TSmsInterface sms;
    sms.SetTimeouts(3000, 3000);
    // An empty string means success, here and for QueryReply below.
    ASSERT_EQ(sms.Login(TLoopbackGateway::Account(), TLoopbackGateway::Password(), gw.UrlPrefix()), QString());
    TReplyLines lines;
    ASSERT_EQ(sms.QueryReply(QDate(2026, 12, 1), QDate(2026, 12, 2), lines), QString());
    // All six reply lines must arrive, so the count below depends only on the store.
    ASSERT_EQ(lines.skipped, 0);

    // Only three of the six count: "退订吧" is a sentence, the second reply from 13800000001 repeats
    // a listed number, and the last sender is the access number, not a mobile one.
    EXPECT_EQ(Store().AddReplies(lines.rows, kWords, when), 3);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000002"),
                                     QStringLiteral("13800000003")}));
    // Each keeps the time and the text of the reply that put it there first.
    Statement q(dm->Db(), QStringLiteral("select OptoutTime,Source,ReplyNote from OptoutList where MobileNumber=?"));
    q.bind(1, QStringLiteral("13800000002"));
    ASSERT_TRUE(q.step());
    // The gateway time 20261201093100 is stored as 2026-12-01 09:31:00, not as the time passed in.
    EXPECT_EQ(q.columnText(0), QStringLiteral("2026-12-01 09:31:00"));
    EXPECT_EQ(q.columnText(1), OptoutSource::Reply());
    // The note holds the trimmed reply text.
    EXPECT_EQ(q.columnText(2), QStringLiteral("退订"));

    // Fetching the same period again adds nothing; another account's list stays empty.
    EXPECT_EQ(Store().AddReplies(lines.rows, kWords, when), 0);
    EXPECT_EQ(Store().Count(), 3);
    EXPECT_EQ(Store(2).Count(), 0);
}

TEST_F(OptoutStoreTest, AddRemoveAndLeaveOutArePerAccount)
{
    const QString a = QStringLiteral("13800000001"), b = QStringLiteral("13800000002"),
                  c = QStringLiteral("13800000003");
    // Duplicates within one call count once, so a, b, a adds 2; in the next call only c is new.
    EXPECT_EQ(Store().Add({a, b, a}, OptoutSource::Manual(), when), 2);
    EXPECT_EQ(Store().Add({b, c}, OptoutSource::Manual(), when), 1);
    EXPECT_EQ(Store(2).Add({c}, OptoutSource::Manual(), when), 1);

    QStringList send{c, a, QStringLiteral("13900000009"), b, a};
    // Every listed entry is dropped, repeats included, and the count is of dropped entries: c, a,
    // b, a make 4.
    EXPECT_EQ(Store().LeaveOut(send), 4);
    EXPECT_EQ(send, QStringList{QStringLiteral("13900000009")});
    QStringList other{a, c};
    // Account 2 lists only c, so a stays in its send.
    EXPECT_EQ(Store(2).LeaveOut(other), 1);
    EXPECT_EQ(other, QStringList{a});

    // An unlisted number removes nothing and adds nothing to the count.
    EXPECT_EQ(Store().Remove({a, QStringLiteral("13900000009")}), 1);
    EXPECT_EQ(Listed(), (QStringList{b, c}));
    EXPECT_EQ(Listed(2), QStringList{c});

    // Search is literal and finds numbers and reply texts.
    ASSERT_EQ(Store().Add({QStringLiteral("13700000000")}, OptoutSource::Reply(), when, QStringLiteral("100%退订")), 1);
    QStringList found;
    // Only the entry whose note contains "%退" matches; the manual entries have no note.
    ASSERT_TRUE(Store().Numbers(found, QStringLiteral("%退")));
    EXPECT_EQ(found, QStringList{QStringLiteral("13700000000")});
    found.clear();
    // Part of a number is enough to find it.
    ASSERT_TRUE(Store().Numbers(found, QStringLiteral("137")));
    EXPECT_EQ(found, QStringList{QStringLiteral("13700000000")});
}

TEST_F(OptoutStoreTest, VariableRecipientsOfListedNumbersAreDeleted)
{
    // A value table whose columns the store sees as field1 and field2, with the numbers in field1.
    ASSERT_TRUE(TSendRecordStore(*dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"),
                                                            {QStringLiteral("手机"), QStringLiteral("姓名")}));
    ASSERT_TRUE(dm->Db().exec(QStringLiteral(
        "insert into tmpCustomerExcel (field1,field2) values('13800000001','甲'),('13800000002','乙'),"
        "('13800000001','甲2'),('13800000003','丙')")));
    ASSERT_EQ(Store().Add({QStringLiteral("13800000001"), QStringLiteral("13800000003")}, OptoutSource::Manual(), when),
              2);
    // Three rows are deleted, both rows of 13800000001 among them, yet the result is 2.
    EXPECT_EQ(Store().LeaveOutVarRows(QStringLiteral("tmpCustomerExcel")), 2);
    Statement q(dm->Db(), QStringLiteral("select group_concat(field1) from tmpCustomerExcel"));
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.columnText(0), QStringLiteral("13800000002"));
    // Any table other than the value tables is refused with -1.
    EXPECT_EQ(Store().LeaveOutVarRows(QStringLiteral("OptoutList")), -1); // only the value tables
}

TEST_F(OptoutStoreTest, ImportFollowsTheNumberImportAndExportReadsBack)
{
    const QString text = m_dir.filePath(QStringLiteral("in.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only 13800000001 and 13800000002 are valid mobile numbers, each taken once; a Tel:
        // prefix and a comma do not hide a number, while the ten-digit number and the one starting
        // with 2 are rejected.
        f.write("13800000001\r\nTel:13800000002,13800000001\r\n1380000000\r\n23456789012\r\n");
    }
    int found = 0;
    // found counts the valid numbers seen in the file, 2 here.
    EXPECT_EQ(Store().ImportFile(text, when, &found), 2);
    EXPECT_EQ(found, 2);
    // A second import of the same file finds the same numbers but adds none.
    EXPECT_EQ(Store().ImportFile(text, when, &found), 0); // already listed

    // A workbook: every column of the first sheet from the second row on.
    const QString book = m_dir.filePath(QStringLiteral("in.xlsx"));
    // The first row is treated as a header, so 13999999999 is not imported. The later rows give
    // 13800000003 and 13800000004 from whichever column holds them, and a name is no number.
    ASSERT_TRUE(WriteTextWorkbook(book, {{QStringLiteral("13999999999"), QStringLiteral("号码")},
                                         {QStringLiteral("张三"), QStringLiteral("13800000003")},
                                         {QStringLiteral("13800000004"), QString()}}));
    EXPECT_EQ(Store().ImportFile(book, when, &found), 2);
    // A file that cannot be read gives -1.
    EXPECT_EQ(Store().ImportFile(m_dir.filePath(QStringLiteral("missing.txt")), when), -1);

    // Both export forms read back into another account's list give the same numbers.
    for (const QString &name : {QStringLiteral("out.txt"), QStringLiteral("out.xlsx")}) {
        const QString out = m_dir.filePath(name);
        // Four numbers are listed: two from the text file and two from the workbook.
        EXPECT_EQ(Store().ExportFile(out), 4) << Store().LastError().toStdString();
        TOptoutStore other(dm->Db(), 7);
        // Account 7 is emptied first, because the loop fills the same account twice.
        ASSERT_EQ(other.Remove(Listed(7)), Listed(7).size());
        // Each export format holds all four numbers in a form ImportFile reads back.
        EXPECT_EQ(other.ImportFile(out, when), 4) << name.toStdString();
        EXPECT_EQ(Listed(7), Listed());
    }
}

} // namespace
