// The lucky draw's rules: refusals in order, distinct and fair winners from a seeded source,
// the winners' text and file.

#include "core/tools/LuckDraw.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using TRefusal = TLuckDraw::TRefusal;

namespace {

// Refusals are checked in a fixed order: no lines comes first, before any count check. The count
// must be a positive integer strictly below the line count. 99999999999, which is beyond int,
// gives CountTooLarge, not NoCount. count stays 0 unless the draw is allowed.
TEST(LuckDrawTest, RefusesDrawsInOrder)
{
    const struct
    {
        const char *name;
        qsizetype lines;
        const char *count;
        TRefusal refusal;
        int winners;
    } cases[] = {
        {"NoNumbersComesFirst", 0, "0", TRefusal::NoNumbers, 0},
        {"EmptyCount", 3, "", TRefusal::NoCount, 0},
        {"ZeroCount", 3, "0", TRefusal::NoCount, 0},
        {"NotANumber", 3, "x", TRefusal::NoCount, 0},
        {"CountEqualToLines", 3, "3", TRefusal::CountTooLarge, 0},
        {"CountAboveLines", 3, "99999999999", TRefusal::CountTooLarge, 0},
        {"OneBelowLines", 3, "2", TRefusal::None, 2},
        {"Default", 100, "5", TRefusal::None, 5},
    };
    for (const auto &c : cases) {
        int count = 0;
        EXPECT_EQ(TLuckDraw::Check(c.lines, QString::fromLatin1(c.count), count), c.refusal) << c.name;
        EXPECT_EQ(count, c.winners) << c.name;
    }
    EXPECT_EQ(TLuckDraw::RefusalText(TRefusal::NoNumbers), u"请导入要抽奖的手机号码！"_s);
    EXPECT_EQ(TLuckDraw::RefusalText(TRefusal::NoCount), u"请设定中奖号码个数！"_s);
    EXPECT_EQ(TLuckDraw::RefusalText(TRefusal::CountTooLarge), u"中奖号码个数必须小于导入的号码个数！"_s);
}

// Two generators with the same seed must give the same draw. DrawIndexes also accepts a count
// equal to the line count, as in {10, 10}, and a range of ten million.
TEST(LuckDrawTest, DrawsDistinctIndexesInRangeRepeatablyForASeed)
{
    const struct
    {
        qsizetype lines;
        int count;
    } cases[] = {{3, 2}, {10, 10}, {1000, 999}, {10'000'000, 5}};
    for (const auto &c : cases) {
        QRandomGenerator a(42), b(42);
        const QList<qsizetype> drawn = TLuckDraw::DrawIndexes(c.lines, c.count, a);
        ASSERT_EQ(drawn.size(), c.count) << c.lines;
        const QSet<qsizetype> unique(drawn.begin(), drawn.end());
        EXPECT_EQ(unique.size(), c.count) << c.lines;
        for (qsizetype i : drawn)
            EXPECT_TRUE(i >= 0 && i < c.lines) << c.lines << ": " << i;
        EXPECT_EQ(TLuckDraw::DrawIndexes(c.lines, c.count, b), drawn) << "same seed, same draw";
    }
}

// 40000 trials over 20 pairs makes 2000 the expected count for each pair, and the tolerance is
// 200, which is 10%.
TEST(LuckDrawTest, EveryOrderedPairIsEquallyLikely)
{
    // 5 lines, 2 winners: 20 ordered pairs. A bias towards the first or last line, or a line
    // that can never win, moves some pair far from its share.
    QRandomGenerator random(7);
    std::map<std::pair<qsizetype, qsizetype>, int> seen;
    const int trials = 40000;
    for (int t = 0; t < trials; ++t) {
        const QList<qsizetype> d = TLuckDraw::DrawIndexes(5, 2, random);
        ++seen[{d[0], d[1]}];
    }
    ASSERT_EQ(seen.size(), 20u);
    for (const auto &[pair, n] : seen)
        EXPECT_NEAR(n, trials / 20, trials / 20 / 10) << pair.first << "," << pair.second;
}

// Indexes are joined in the order given, so {2, 0} gives the third number and then the first. An
// empty index list gives an empty string.
TEST(LuckDrawTest, WinnersAreTheDrawnLinesJoinedAndSavedAsOneLine)
{
    const QStringList lines = {u"13800000001"_s, u"13800000002"_s, u"13800000003"_s};
    EXPECT_EQ(TLuckDraw::WinnersText(lines, {2, 0}), u"13800000003,13800000001"_s);
    EXPECT_EQ(TLuckDraw::WinnersText(lines, {}), QString());

    QTemporaryDir dir;
    const QString file = dir.filePath(u"中奖号码.txt"_s);
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older, longer list of winners\r\n");
    }
    // The longer old file is fully replaced, and the saved line ends in CRLF.
    ASSERT_TRUE(TLuckDraw::SaveWinners(file, u"13800000003,13800000001"_s));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("13800000003,13800000001\r\n"));

    QString error;
    // A missing directory makes SaveWinners fail and fill error.
    EXPECT_FALSE(TLuckDraw::SaveWinners(dir.filePath(u"missing/winners.txt"_s), u"1"_s, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
