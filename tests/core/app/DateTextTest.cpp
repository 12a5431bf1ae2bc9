/*
 * Checks that dates and times become text in one fixed year-month-day and 24-hour form whatever
 * the default locale is, how the zero date is written, and that the readers refuse every other
 * form; the fixture swaps the default locale around each test.
 */
#include "core/app/DateText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The user's regional settings must not leak into stored text.
class DateText : public ::testing::Test
{
protected:
    // A locale whose usual date and number forms differ from the fixed ones, so any conversion
    // that follows the default locale would show up as a mismatch.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); }
    // Puts back the neutral C locale so the tests that run later in the same binary do not inherit
    // this one.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(DateText, FixedFormsWhateverTheLocale)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(DateToText(when.date()), QStringLiteral("2024-03-05"));
    EXPECT_EQ(TimeToText(when.time()), QStringLiteral("07:08:09"));
    EXPECT_EQ(DateTimeToText(when), QStringLiteral("2024-03-05 07:08:09"));
    EXPECT_EQ(DateTimeFromText(QStringLiteral("2024-03-05 07:08:09")), when);
    EXPECT_EQ(DateFromText(QStringLiteral("2024-03-05")), when.date());
}

TEST_F(DateText, NoDateIsEmptyOnlyWhereAsked)
{
    // The date ZeroDateTime returns; the default option writes it like any other date, and only
    // TZeroDate::AsEmpty turns it into empty text.
    const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    EXPECT_TRUE(IsZeroDate(zero.date()));
    EXPECT_EQ(ZeroDateTime(), zero);
    EXPECT_EQ(DateToText(zero.date()), QStringLiteral("1899-12-30"));
    EXPECT_EQ(DateToText(zero.date(), TZeroDate::AsEmpty), QString());
    EXPECT_EQ(DateTimeToText(zero, TZeroDate::AsEmpty), QString());
    EXPECT_EQ(DateToText(QDate(1899, 12, 31), TZeroDate::AsEmpty), QStringLiteral("1899-12-31"));

    // Invalid values give empty text even without AsEmpty, and both they and the zero date count
    // as no date.
    EXPECT_EQ(DateToText(QDate()), QString());
    EXPECT_EQ(TimeToText(QTime()), QString());
    EXPECT_EQ(DateTimeToText(QDateTime()), QString());
    EXPECT_TRUE(IsNoDate(QDate()));
    EXPECT_TRUE(IsNoDate(zero.date()));
}

TEST_F(DateText, ReadersAcceptOnlyTheFixedForms)
{
    // A date alone is read as that day at midnight.
    EXPECT_EQ(DateTimeFromText(QStringLiteral("2024-03-05")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    // Day-first order, an impossible day, a T separator and hour 25 must all be refused by both
    // readers.
    for (const char *bad : {"", "05/03/2024", "2024-02-30", "2024-03-05T07:08:09", "2024-03-05 25:00:00"}) {
        EXPECT_FALSE(DateTimeFromText(QString::fromLatin1(bad)).isValid()) << bad;
        EXPECT_FALSE(DateFromText(QString::fromLatin1(bad)).isValid()) << bad;
    }
}

} // namespace
