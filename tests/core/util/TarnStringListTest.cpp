/*
 * Tests TTarnStringList, an ordered list of strings that can be filled by splitting a delimited
 * text on one character. Splitting is plain: every delimiter splits, with no quoting and no
 * trimming, and a null delimiter becomes a comma. The list keeps the text it was given, and
 * DelimitedText returns that text, not a join of the current items. Setting the same text again
 * leaves edited items alone, while Clear also forgets the text. Add, Insert, Delete, IndexOf and
 * indexing behave as on an ordinary list.
 */
#include "core/util/TarnStringList.h"

#include <gtest/gtest.h>

namespace {

// QString::fromUtf16 would drop a leading U+FEFF; a view keeps every character.
QString U(const char16_t *s)
{
    return QStringView(s).toString();
}

struct SplitCase
{
    const char *name;
    QChar delimiter;
    QString value;
    QStringList items;
};

class DelimitedSplit : public ::testing::TestWithParam<SplitCase>
{
};

// Besides the items, the count must agree and DelimitedText must give back the input character for
// character.
TEST_P(DelimitedSplit, Items)
{
    const SplitCase &c = GetParam();
    TTarnStringList list;
    list.SetDelimiter(c.delimiter);
    list.SetDelimitedText(c.value);
    EXPECT_EQ(list.Items(), c.items);
    EXPECT_EQ(list.Count(), c.items.size());
    EXPECT_EQ(list.DelimitedText(), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DelimitedSplit,
    ::testing::Values(
        // n delimiters give n + 1 items, empty ones included
        SplitCase{"EdgesAndAdjacent", u',', QStringLiteral(",a,,b,"), {{}, QStringLiteral("a"), {}, QStringLiteral("b"), {}}},
        SplitCase{"NoDelimiter", u',', QStringLiteral("abc"), {QStringLiteral("abc")}},
        SplitCase{"OnlyDelimiters", u',', QStringLiteral(",,"), {{}, {}, {}}},
        SplitCase{"NoTrimming", u',', QStringLiteral(" a , b "), {QStringLiteral(" a "), QStringLiteral(" b ")}},
        // no quoting rules: the comma inside quotes splits too
        SplitCase{"QuotesIgnored", u',', QStringLiteral("\"x,y\",z"),
                  {QStringLiteral("\"x"), QStringLiteral("y\""), QStringLiteral("z")}},
        SplitCase{"TabKeepsEmptyFields", u'\t', QStringLiteral("张三\t\t13800000001\t"),
                  {U(u"张三"), {}, QStringLiteral("13800000001"), {}}},
        SplitCase{"Unicode", u',', U(u"中文,😀,€"), {U(u"中文"), U(u"😀"), U(u"€")}},
        SplitCase{"ChineseDelimiter", u'，', U(u"甲，乙"), {U(u"甲"), U(u"乙")}},
        // characters with a meaning in patterns are still just characters
        SplitCase{"DotIsLiteral", u'.', QStringLiteral("a.b"), {QStringLiteral("a"), QStringLiteral("b")}},
        SplitCase{"PipeIsLiteral", u'|', QStringLiteral("a|b"), {QStringLiteral("a"), QStringLiteral("b")}},
        SplitCase{"NullBecomesComma", QChar(), QStringLiteral("a,b"), {QStringLiteral("a"), QStringLiteral("b")}}),
    [](const auto &info) { return std::string(info.param.name); });

// A null delimiter is read back as a comma once text has been set.
TEST(TarnStringList, NewListHasCommaAndNullDelimiterTurnsIntoComma)
{
    TTarnStringList list;
    EXPECT_EQ(list.Delimiter(), u',');
    list.SetDelimiter(QChar());
    list.SetDelimitedText(QStringLiteral("x"));
    EXPECT_EQ(list.Delimiter(), u',');
}

// On a new list an empty text yields no items. After other text, an empty text splits into one
// empty item, since zero delimiters give one item.
TEST(TarnStringList, EmptyTextOnNewListGivesNoItemsAfterOtherTextOneEmptyItem)
{
    TTarnStringList list;
    list.SetDelimitedText(QString());
    EXPECT_EQ(list.Count(), 0);
    list.SetDelimitedText(QStringLiteral("a,b"));
    list.SetDelimitedText(QString());
    EXPECT_EQ(list.Items(), QStringList{QString()});
}

// Setting "a,b" again changes nothing, so the edit to "z" and the added "c" stay, and
// DelimitedText still reports "a,b". The different text "a,b," is split afresh into three items,
// the last one empty, and the edits are lost.
TEST(TarnStringList, SameTextAgainKeepsEditedItemsAndTextIsNotRebuilt)
{
    TTarnStringList list;
    list.SetDelimitedText(QStringLiteral("a,b"));
    list[0] = QStringLiteral("z");
    list.Add(QStringLiteral("c"));
    list.SetDelimitedText(QStringLiteral("a,b"));
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("z"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(list.DelimitedText(), QStringLiteral("a,b"));

    list.SetDelimitedText(QStringLiteral("a,b,"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2], QString());
}

// Clear empties the items and forgets the text. Without that, setting "0,ok" again would count as
// the same text, and the list would stay empty.
TEST(TarnStringList, ClearForgetsTheTextSoTheSameAnswerSplitsAgain)
{
    TTarnStringList list;
    list.SetDelimitedText(QStringLiteral("0,ok"));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.SetDelimitedText(QStringLiteral("0,ok"));
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("0"), QStringLiteral("ok")}));
}

// Add returns the new item's index, and IndexOf returns the first match or -1. The list goes from
// [3,1,3] to [1,3] after Delete(0), then to [1,2,3] after Insert(1,"2").
TEST(TarnStringList, PlainListKeepsOrderAndDuplicates)
{
    TTarnStringList list;
    EXPECT_EQ(list.Add(QStringLiteral("3")), 0);
    EXPECT_EQ(list.Add(QStringLiteral("1")), 1);
    EXPECT_EQ(list.Add(QStringLiteral("3")), 2);
    EXPECT_EQ(list.IndexOf(QStringLiteral("3")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("2")), -1);
    list.Delete(0);
    list.Insert(1, QStringLiteral("2"));
    EXPECT_EQ(list.Items(), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

} // namespace
