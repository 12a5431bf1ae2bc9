// Merging pasted text into a number list: which lines give numbers, de-duplication against
// the list, line breaks of every kind, cancellation.
#include "core/sending/NumberPaste.h"

#include <gtest/gtest.h>

namespace {

struct PasteCase
{
    const char *name;
    QStringList current;
    QString pasted;
    QStringList expected;
};

class MergePastedNumbersTest : public ::testing::TestWithParam<PasteCase>
{
};

TEST_P(MergePastedNumbersTest, Merges)
{
    const PasteCase &c = GetParam();
    // cancelled starts out true, so the check after the call proves the merge cleared it rather
    // than left it alone.
    bool cancelled = true;
    // Null cancel flag and progress counter: the merge must run without either.
    EXPECT_EQ(MergePastedNumbers(c.current, c.pasted, nullptr, nullptr, &cancelled), c.expected);
    EXPECT_FALSE(cancelled);
}

const QString kA = QStringLiteral("13800138000");
const QString kB = QStringLiteral("13900139000");

// Each case name becomes the test suffix through the lambda at the end. The cases pin down the
// expected lists: the "x" before kB still yields kB, "12345" yields nothing, a number already in
// the list is kept first and not added again, and an empty paste returns the list untouched.
INSTANTIATE_TEST_SUITE_P(
    Lines, MergePastedNumbersTest,
    ::testing::Values(
        PasteCase{"repeated_and_short_lines", {}, kA + u"\r\n" + kA + u"\r\nx" + kB + u"\r\n12345", {kA, kB}},
        PasteCase{"list_entries_first_and_not_repeated", {kB}, kA + u"\n" + kB, {kB, kA}},
        PasteCase{"cr_only_and_blank_lines", {}, kA + u"\r\r\n\n \t" + kB + u"\t\r", {kA, kB}},
        PasteCase{"eleven_characters_must_be_a_number", {}, QStringLiteral("2380013800\n1380013800x\n"), {}},
        PasteCase{"full_width_digits_are_not_numbers", {}, QStringLiteral("１３８００１３８０００"), {}},
        PasteCase{"long_line_gives_every_number",
                  {},
                  QStringLiteral("张三 ") + kA + QStringLiteral("，李四 +86") + kB,
                  {kA, kB}},
        PasteCase{"twelve_digits_hold_one_number", {}, QStringLiteral("213800138000"), {kA}},
        PasteCase{"empty_paste_keeps_the_list", {kA}, QString(), {kA}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MergePastedNumbers, StopsWhenCancelledAndReportsProgress)
{
    // Each line is "1" followed by i padded to ten digits, e.g. i=7 gives "10000000007", so the
    // 100000 lines are distinct eleven-character numbers.
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("1%1\n").arg(i, 10, 10, QLatin1Char('0'));

    std::atomic<bool> cancel{false};
    std::atomic<qint64> done{0};
    bool cancelled = true;
    EXPECT_EQ(MergePastedNumbers({}, text, &cancel, &done, &cancelled).size(), 100000);
    EXPECT_FALSE(cancelled);
    // Progress ends equal to the pasted text's length, so it counts characters consumed, not
    // numbers found.
    EXPECT_EQ(done.load(), text.size());

    cancel = true;
    // With cancel already set, even the existing entry kA is not returned: a cancelled merge gives
    // an empty list.
    EXPECT_TRUE(MergePastedNumbers({kA}, text, &cancel, &done, &cancelled).isEmpty());
    EXPECT_TRUE(cancelled);
}

TEST(TrimSmsText, StripsBlanksAndControlsButKeepsFullWidthSpaces)
{
    // The \x01 control character goes along with the ASCII blanks and line breaks.
    EXPECT_EQ(TrimSmsText(QStringLiteral(" \t\r\n你好 \x01")), QStringLiteral("你好"));
    EXPECT_EQ(TrimSmsText(QStringLiteral("\u3000你好\u3000")), QStringLiteral("\u3000你好\u3000"));
    EXPECT_EQ(TrimSmsText(QStringLiteral(" \n ")), QString());
}

} // namespace
