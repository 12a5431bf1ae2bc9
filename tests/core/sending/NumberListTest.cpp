// The compact recipient list: every entry comes back exactly as it went in (numbers as 64-bit
// keys, anything else as text), leaving out listed numbers keeps the order, and the batches
// made from it join the same texts a string list gives.
#include "core/sending/NumberList.h"
#include "core/sending/SmsCost.h"
#include "core/util/MobileNoSet.h"

#include <gtest/gtest.h>

namespace {

const QStringList kEntries{
    QStringLiteral("13800000001"),
    QStringLiteral("013800000002"),        // a leading zero stays
    QStringLiteral("123456789012345678"),  // eighteen digits: still a key
    QStringLiteral("1234567890123456789"), // nineteen: text
    QStringLiteral("+8613800000003"),
    QString(),
    QStringLiteral("138 0000 0004"),
    QStringLiteral("13800000005"),
};

TEST(NumberList, EntriesComeBackAsTheyWentInAndListedOnesLeaveInOrder)
{
    const TNumberList list(kEntries);
    ASSERT_EQ(list.size(), kEntries.size());
    EXPECT_EQ(list.toStringList(), kEntries);
    for (qsizetype i = 0; i < kEntries.size(); ++i) {
        char digits[19];
        QString text;
        const int n = list.Utf8At(i, digits, text);
        EXPECT_EQ(n >= 0 ? QString::fromLatin1(digits, n) : text, kEntries.at(i)) << i;
    }
    EXPECT_TRUE(list == TNumberList(kEntries));
    EXPECT_FALSE(list == TNumberList(kEntries.mid(1)));
    EXPECT_FALSE(TNumberList({QStringLiteral("0138")}) == TNumberList({QStringLiteral("138")}));

    TMobileNoSet listed;
    listed.insert(QStringLiteral("013800000002"));
    listed.insert(QStringLiteral("+8613800000003"));
    listed.insert(QStringLiteral("13900000000")); // not in the list
    TNumberList left = list;
    EXPECT_EQ(left.RemoveIn(listed), 2);
    QStringList expected = kEntries;
    expected.removeAt(4);
    expected.removeAt(1);
    EXPECT_EQ(left.toStringList(), expected);
    EXPECT_EQ(left.removeAll(QString()), 1);
    expected.removeAll(QString());
    EXPECT_EQ(left.toStringList(), expected);
    EXPECT_EQ(list.size(), kEntries.size()) << "the copy it came from is unchanged";
}

TEST(NumberList, BatchesJoinTheEntriesInOrder)
{
    const QList<TSmsBatch> batches = MakeNormalBatches(TNumberList(kEntries), 2, 3);
    ASSERT_EQ(batches.size(), 3);
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        const QStringList part = kEntries.mid(b * 3, 3);
        EXPECT_EQ(batches[b].Text, part.join(u','));
        EXPECT_EQ(batches[b].FirstPos, b * 3 + 1);
        EXPECT_EQ(batches[b].Count, part.size());
        EXPECT_EQ(batches[b].Units, 2 * part.size());
    }
    EXPECT_TRUE(MakeNormalBatches(TNumberList(), 1, 3).isEmpty());
}

} // namespace
