/*
 * Tests the mobile-number helpers and the TMobileNoSet that remembers numbers already seen.
 * IsMobileNo judges one whole string after trimming the whitespace around it. Filter scans free
 * text for eleven-digit ASCII numbers starting with 1, appends each one to the caller's list and
 * records it in a shared set, so numbers from earlier texts are skipped. The set tests check that
 * any string is stored distinctly and that the set survives growth, copying, moving and clearing.
 * FindStr and Replace take a pattern in which a brace that opens no count is a literal, and they
 * insert replacement text exactly as written.
 */
#include "core/util/MobileNoFilter.h"

#include <gtest/gtest.h>

namespace {

// QString::fromUtf16 would drop a leading U+FEFF; a view keeps every character.
QString U(const char16_t *s)
{
    return QStringView(s).toString();
}

// A string passes only as exactly eleven ASCII digits beginning with 1 once the surrounding
// spaces, tab or CR LF are trimmed. The second digit is not checked, so 10000000000 passes. Inner
// spaces or dashes, a +86 prefix, a letter, any full-width digit, an empty string or an all-blank
// string all fail.
TEST(MobileNoFilter, IsMobileNo)
{
    const struct
    {
        QString no;
        bool ok;
    } cases[] = {
        {QStringLiteral("13800000001"), true},
        {QStringLiteral("  13800000001  "), true},
        {QStringLiteral("\t13800000001\r\n"), true},
        {QStringLiteral("10000000000"), true},
        {QStringLiteral("1380000000"), false},    // ten digits
        {QStringLiteral("138000000012"), false},  // twelve digits
        {QStringLiteral("23800000001"), false},   // not starting with 1
        {QStringLiteral("138-0000-0001"), false}, // dashes
        {QStringLiteral("138 0000 0001"), false}, // inner spaces
        {QStringLiteral("+8613800000001"), false},
        {QStringLiteral("1380000000a"), false},
        {U(u"１３８０００００００１"), false}, // full-width digits
        {U(u"13８00000001"), false},
        {QString(), false},
        {QStringLiteral("   "), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMobileNoFilter::IsMobileNo(c.no), c.ok) << c.no.toStdString();
}

// found lists the expected numbers in the order they first appear in text.
struct FilterCase
{
    const char *name;
    QString text;
    QStringList found;
};

class MobileFilter : public ::testing::TestWithParam<FilterCase>
{
};

// Each case starts with an empty list and an empty set, so afterwards both must hold exactly the
// found numbers. Filter returns false in every one of these cases.
TEST_P(MobileFilter, FindsEachNewNumberOnce)
{
    const FilterCase &c = GetParam();
    QStringList list;
    TMobileNoSet taken;
    EXPECT_FALSE(TMobileNoFilter::Filter(c.text, list, taken));
    EXPECT_EQ(list, c.found);
    EXPECT_EQ(taken.size(), c.found.size());
    for (const QString &no : c.found)
        EXPECT_TRUE(taken.contains(no));
}

// A digit run is searched from each 1 inside it, not only from where the run starts. In
// "+8610000000001" the digits 8 and 6 are passed over and 10000000001 is taken from the first 1.
// In "2000000000013800000001" the leading 2 and zeros are skipped. Any non-ASCII digit ends a run,
// so "1380000000１" leaves only ten digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, MobileFilter,
    ::testing::Values(
        FilterCase{"CountryPrefix", QStringLiteral("+8610000000001"), {QStringLiteral("10000000001")}},
        FilterCase{"ChineseAround", U(u"电话:10000000001,10000000002"),
                   {QStringLiteral("10000000001"), QStringLiteral("10000000002")}},
        // twenty digits: the first eleven-digit piece starting with 1; the nine after it are too few
        FilterCase{"TwentyDigits", QStringLiteral("12345678901234567890"), {QStringLiteral("12345678901")}},
        // the search goes on after a match, not inside it
        FilterCase{"NoOverlap", QStringLiteral("110000000001"), {QStringLiteral("11000000000")}},
        FilterCase{"RunNotStartingWithOne", QStringLiteral("2000000000013800000001"), {QStringLiteral("13800000001")}},
        FilterCase{"TwoInOneRun", QStringLiteral("1380000000113900000002"),
                   {QStringLiteral("13800000001"), QStringLiteral("13900000002")}},
        FilterCase{"Duplicates", QStringLiteral("13800000001 13800000001;13900000002,13800000001"),
                   {QStringLiteral("13800000001"), QStringLiteral("13900000002")}},
        FilterCase{"TenDigitsOnly", QStringLiteral("1380000000 x 1390000000"), {}},
        FilterCase{"AtTextEnd", QStringLiteral("x13800000001"), {QStringLiteral("13800000001")}},
        FilterCase{"FullWidthDigits", U(u"１３８００００００００１"), {}},
        FilterCase{"FullWidthBreaksTheRun", U(u"1380000000１13900000002"), {QStringLiteral("13900000002")}},
        FilterCase{"Empty", QString(), {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The caller's "typed" entry is kept and appended to. taken already holds 13800000001, so the
// first call adds only 13900000002. The second call then skips 13900000002 as taken and adds
// 15000000003, leaving three numbers in the set.
TEST(MobileNoFilter, FilterSkipsTakenNumbersAndAppendsToTheCallersList)
{
    QStringList list{QStringLiteral("typed")};
    TMobileNoSet taken;
    taken.insert(QStringLiteral("13800000001"));
    TMobileNoFilter::Filter(QStringLiteral("13800000001,13900000002"), list, taken);
    TMobileNoFilter::Filter(QStringLiteral("13900000002 15000000003"), list, taken);
    EXPECT_EQ(list, (QStringList{QStringLiteral("typed"), QStringLiteral("13900000002"), QStringLiteral("15000000003")}));
    EXPECT_EQ(taken.size(), 3);
}

// The set stores any string, not only valid numbers. A leading zero keeps 013800000001 apart from
// 13800000001 and 01 apart from 1. Dashes, the empty string and a 22-digit string, which is beyond
// the range of a 64-bit integer, are each kept too. insert returns true only the first time a
// value is added.
TEST(MobileNoSet, KeepsEachValueOnceAndTellsDigitStringsApart)
{
    TMobileNoSet set;
    const QString values[] = {QStringLiteral("13800000001"), QStringLiteral("013800000001"), QStringLiteral("1"),
                              QStringLiteral("01"), QStringLiteral("138-0000-0001"), QStringLiteral(""),
                              QStringLiteral("1234567890123456789012")};
    for (const QString &v : values)
        EXPECT_TRUE(set.insert(v)) << v.toStdString();
    for (const QString &v : values) {
        EXPECT_TRUE(set.contains(v)) << v.toStdString();
        EXPECT_FALSE(set.insert(v)) << v.toStdString();
    }
    EXPECT_EQ(set.size(), qsizetype(std::size(values)));
    EXPECT_FALSE(set.contains(QStringLiteral("13800000002")));
}

// The digit table grows past what was reserved, and copies and moves keep their own members.
TEST(MobileNoSet, GrowsPastItsReserveAndCopiesKeepTheirMembers)
{
    TMobileNoSet set;
    // Reserving 10 and then inserting 50000 values forces the table to grow many times.
    set.reserve(10);
    constexpr qint64 kCount = 50000;
    for (qint64 i = 0; i < kCount; ++i)
        ASSERT_TRUE(set.insert(QString::number(13800000000LL + i * 7919)));
    // A non-digit string sits alongside the digit ones and counts toward size.
    set.insert(QStringLiteral("no number"));
    EXPECT_EQ(set.size(), kCount + 1);

    // The copy is independent: adding 13800000001 to it leaves the original without that number.
    TMobileNoSet copy = set;
    EXPECT_FALSE(copy.insert(QStringLiteral("13800000000")));
    EXPECT_TRUE(copy.insert(QStringLiteral("13800000001")));
    EXPECT_FALSE(set.contains(QStringLiteral("13800000001")));
    for (qint64 i = 0; i < kCount; ++i)
        ASSERT_TRUE(set.contains(QString::number(13800000000LL + i * 7919))) << i;

    // moved takes the copy's kCount + 2 members: the 50000 numbers, "no number" and 13800000001.
    TMobileNoSet moved = std::move(copy);
    EXPECT_EQ(moved.size(), kCount + 2);
    EXPECT_TRUE(moved.contains(QStringLiteral("no number")));
    // After clear the set is empty and accepts earlier values again as new.
    moved.clear();
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_FALSE(moved.contains(QStringLiteral("13800000000")));
    EXPECT_TRUE(moved.insert(QStringLiteral("13800000000")));
}

// The first argument is the pattern and the second the searched text; a match anywhere in the text
// counts.
TEST(MobileNoFilter, FindStr)
{
    const struct
    {
        QString re;
        QString text;
        bool found;
    } cases[] = {
        {U(u"{姓名}"), U(u"您好{姓名}，"), true}, // "{" that opens no count is a literal
        {U(u"{姓名}"), U(u"您好姓名"), false},
        {QStringLiteral("{Name}"), QStringLiteral("{name}"), false}, // case-sensitive
        {QStringLiteral("\\d{3}"), QStringLiteral("a123"), true},
        {QStringLiteral("\\d"), U(u"１"), false}, // ASCII digits only
        {QStringLiteral("("), QStringLiteral("("), false}, // invalid expression matches nothing
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMobileNoFilter::FindStr(c.re, c.text), c.found) << c.re.toStdString() << " in " << c.text.toStdString();
}

// Every match is replaced. Unlike FindStr, matching here ignores case: "{Name}" replaces both
// "{NAME}" and "{name}". An empty replacement removes the match.
TEST(MobileNoFilter, Replace)
{
    const struct
    {
        QString text;
        QString re;
        QString rep;
        QString result;
    } cases[] = {
        {U(u"{姓名}好{姓名}"), U(u"{姓名}"), QStringLiteral("X"), U(u"X好X")},
        {QStringLiteral("Dear {NAME}, {name}"), QStringLiteral("{Name}"), U(u"张三"), U(u"Dear 张三, 张三")},
        // a customer's value is inserted as written, never read as a back-reference
        {QStringLiteral("{a}!"), QStringLiteral("({a})"), QStringLiteral("\\1$1&\\0"), QStringLiteral("\\1$1&\\0!")},
        {QStringLiteral("no match"), QStringLiteral("{x}"), QStringLiteral("y"), QStringLiteral("no match")},
        {QStringLiteral("a(b"), QStringLiteral("("), QStringLiteral("y"), QStringLiteral("a(b")}, // invalid: unchanged
        {QStringLiteral("{x}"), QStringLiteral("{x}"), QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMobileNoFilter::Replace(c.text, c.re, c.rep), c.result) << c.text.toStdString();
}

} // namespace
