/*
 * Tests helpers from Common.h and DateText.h with GoogleTest: the stored password form, date-time
 * text parsing, file version text, digit key filtering, SQL quote doubling, desktop entry quoting
 * and the autostart entry. Parameterised suites run one test body over tables of inputs, and
 * PrintTo names each parse case by its text. Fixtures pin shared state around each test.
 * ParseDateTime fixes TClock so that two-digit years resolve the same way on every run. Autostart
 * points XDG_CONFIG_HOME at a temporary folder and afterwards restores the previous value, or its
 * absence.
 */
#include "core/app/Clock.h"
#include "core/app/Common.h"
#include "core/app/DataPaths.h"
#include "core/app/DateText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Repeats unit and cuts the result to exactly length characters; for example, a 7-character unit
// with length 10 gives the unit plus its first 3 characters.
QString Repeat(const char *unit, int length)
{
    QString text;
    while (text.size() < length)
        text += QString::fromLatin1(unit);
    return text.left(length);
}

// ---- stored password form -------------------------------------------------------------------

class PasswordRoundTrip : public ::testing::TestWithParam<int>
{
};

TEST_P(PasswordRoundTrip, DecodesWhatItEncodesAndHasTheDocumentedLength)
{
    const int n = GetParam();
    // The pattern mixes cases, digits, punctuation and a space, so every kind of printable ASCII
    // character passes through encoding.
    const QString password = Repeat("aZ9!~ x", n);
    const QString stored = EncodePassword(password);

    // Up to 32 characters the stored form has a fixed 70 hex digits, which is 6 + 2 * 32; beyond
    // that it grows by two digits per character, so 33 gives 72 and 60 gives 126.
    EXPECT_EQ(stored.size(), n <= 32 ? 70 : 6 + 2 * n);
    for (QChar c : stored)
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << stored.toStdString();
    EXPECT_EQ(DecodePassword(stored), password);
}

// 31, 32 and 33 straddle the point where padding to 32 characters stops applying.
INSTANTIATE_TEST_SUITE_P(Lengths, PasswordRoundTrip, ::testing::Values(1, 31, 32, 33, 60));

TEST(Password, KnownFormDecodes)
{
    // A stored form as files written by earlier versions hold it: "ab" padded to 32 letters
    // with 'A', length 0002, every hex digit complemented, the xor of the digits in front.
    const QString stored = QStringLiteral("03FFFD9E9DBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBEBE");
    EXPECT_EQ(DecodePassword(stored), QStringLiteral("ab"));
}

TEST(Password, EmptyAndShortForms)
{
    EXPECT_TRUE(EncodePassword(QString()).isEmpty());
    EXPECT_TRUE(DecodePassword(QString()).isEmpty());
    const QString stored = EncodePassword(QStringLiteral("secret"));
    // Six digits hold no character, so a truncated form decodes to empty rather than to part of
    // the password.
    EXPECT_TRUE(DecodePassword(stored.left(6)).isEmpty());
    EXPECT_TRUE(DecodePassword(QStringLiteral("00FFFF")).isEmpty());
}

TEST(Password, EveryCharacterComesBack)
{
    // Characters above U+00FF (U+4E2D has the low byte 0x2D, '-') must not be cut to a byte;
    // Latin-1 passwords keep the historical form, which an older version reads.
    const QString cases[] = {QStringLiteral(u"a中"), QStringLiteral(u"密码123"), QStringLiteral(u"ü€😀x"),
                             QString(40, QChar(u'中')), QStringLiteral(u"café")};
    for (const QString &password : cases)
        EXPECT_EQ(DecodePassword(EncodePassword(password)), password) << password.toStdString();
    const QString latin1 = EncodePassword(QStringLiteral(u"café"));
    // café is four Latin-1 characters, so it takes the padded 70-digit form; mid(2, 4) is the
    // length field after the two leading digits.
    EXPECT_EQ(latin1.size(), 70);
    EXPECT_EQ(latin1.mid(2, 4), QStringLiteral("FFFB")); // length 4, complemented
}

TEST(Password, AnySingleChangedCharacterIsRejected)
{
    const QString stored = EncodePassword(QStringLiteral("pass1234"));
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Another upper-case hex digit changes the character's code and so the exclusive-or;
        // a letter outside the hex digits cannot be converted at all.
        const int d = QString(stored.at(i)).toInt(nullptr, 16);
        for (QChar replacement : {QLatin1Char("0123456789ABCDEF"[(d + 1) % 16]), QLatin1Char('Z')}) {
            QString damaged = stored;
            damaged[i] = replacement;
            EXPECT_TRUE(DecodePassword(damaged).isEmpty()) << "position " << i;
        }
    }
}

TEST(Password, DifferentFormOnEachCall)
{
    const QString password = QStringLiteral("abc");
    const QString first = EncodePassword(password);
    // Each later encoding is compared with the first, so no two calls may produce the same form.
    EXPECT_NE(EncodePassword(password), first);
    EXPECT_NE(EncodePassword(password), first);
}

// ---- date-time text -------------------------------------------------------------------------

struct TParseCase
{
    const char *text;
    QDateTime expected;
};

void PrintTo(const TParseCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class ParseDateTime : public ::testing::TestWithParam<TParseCase>
{
protected:
    // Two-digit years depend on today's date.
    void SetUp() override { TClock::SetFixed(QDateTime(QDate(2025, 6, 1), QTime(12, 0))); }
    // Reset so that later tests see the real clock again.
    void TearDown() override { TClock::Reset(); }
};

TEST_P(ParseDateTime, ReadsTheTextOrGivesTheZeroDateTime)
{
    EXPECT_EQ(ParseDateTimeText(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

const QDateTime kMarch1(QDate(2016, 3, 1), QTime(0, 0));
// The zero date-time that every unparsable text yields.
const QDateTime kZero(QDate(1899, 12, 30), QTime(0, 0));

// The failures cover an impossible day, a bad month, hour 24, the T separator, mixed separators
// and full-width digits, and each must give kZero.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDateTime,
    ::testing::Values(TParseCase{"2016-03-01 08:30:00", QDateTime(QDate(2016, 3, 1), QTime(8, 30))},
                      TParseCase{"2016-3-1", kMarch1}, TParseCase{"03/01/2016", kMarch1},
                      TParseCase{"2016/03/01", kMarch1}, TParseCase{"  2016-03-01  ", kMarch1},
                      TParseCase{"3/1/2016 8:05", QDateTime(QDate(2016, 3, 1), QTime(8, 5))},
                      TParseCase{"2016/3/1 23:59:59", QDateTime(QDate(2016, 3, 1), QTime(23, 59, 59))},
                      // two-digit years: the hundred years from 1975 to 2074
                      TParseCase{"03/01/16", kMarch1}, TParseCase{"16-3-1", kMarch1},
                      TParseCase{"03/01/75", QDateTime(QDate(1975, 3, 1), QTime(0, 0))},
                      TParseCase{"03/01/74", QDateTime(QDate(2074, 3, 1), QTime(0, 0))},
                      // nothing fits
                      TParseCase{"abc", kZero}, TParseCase{"", kZero}, TParseCase{"2016-02-30", kZero},
                      TParseCase{"13/01/2016", kZero}, TParseCase{"2016-03-01 24:00:00", kZero},
                      TParseCase{"2016-03-01T08:30:00", kZero}, TParseCase{"2016-03/01", kZero},
                      TParseCase{"２０１６-03-01", kZero}));

// ---- small helpers --------------------------------------------------------------------------

TEST(FileVersion, OnlyForAnExistingFile)
{
    // The test binary's own file must report the build's version text, which must be four
    // dot-separated numbers.
    EXPECT_EQ(GetFileVersionText(QCoreApplication::applicationFilePath()), QStringLiteral(TELVORO_VERSION_TEXT));
    EXPECT_TRUE(QStringLiteral(TELVORO_VERSION_TEXT).contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))));
    // A missing path and an empty path both give an empty text.
    EXPECT_TRUE(GetFileVersionText(QStringLiteral("/no/such/file.exe")).isEmpty());
    EXPECT_TRUE(GetFileVersionText(QString()).isEmpty());
}

TEST(FilterDigitKey, LetsDigitsAndBackspaceThrough)
{
    const struct
    {
        char16_t typed;
        bool kept;
    } cases[] = {{u'0', true}, {u'7', true}, {u'9', true}, {8, true},        {u'a', false},
                 {u'-', false}, {u' ', false}, {u'/', false}, {u':', false}, {u'７', false}};
    // A rejected key is turned into the null character; the full-width seven shows that only ASCII
    // digits pass.
    for (const auto &c : cases) {
        QChar key(c.typed);
        FilterDigitKey(key);
        EXPECT_EQ(key, c.kept ? QChar(c.typed) : QChar(0)) << int(c.typed);
    }
}

TEST(QuoteSqlText, DoublesEverySingleQuoteAndNothingElse)
{
    EXPECT_EQ(QuoteSqlText(QStringLiteral("O'Brien")), QStringLiteral("O''Brien"));
    EXPECT_EQ(QuoteSqlText(QStringLiteral("''")), QStringLiteral("''''"));
    // Only single quotes change; double quotes, backslashes, semicolons, LIKE wildcards and
    // Chinese text pass through untouched.
    EXPECT_EQ(QuoteSqlText(QStringLiteral(u"a\"b\\c;%_ 中")), QStringLiteral(u"a\"b\\c;%_ 中"));
}

// ---- start with the session -----------------------------------------------------------------

TEST(DesktopEntryExec, QuotesThePathAsOneArgument)
{
    // Expected texts follow the desktop entry rules: quoting first, then the string escapes,
    // so a literal backslash inside the quotes takes four.
    const struct
    {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/opt/telvoro/telvoro", R"("/opt/telvoro/telvoro")"},
        {"/home/u/My Apps/telvoro", R"("/home/u/My Apps/telvoro")"},
        {R"(/x/a"b)", R"("/x/a\\"b")"},
        {R"(/x/a\b)", R"("/x/a\\\\b")"},
        {"/x/$HOME/`id`", R"("/x/\\$HOME/\\`id\\`")"},
        {"/x/100%/t", R"("/x/100%%/t")"},
        {"/x/a\tb", R"("/x/a\tb")"},
    };
    // Each path on its own must become one quoted argument; the percent sign is doubled and the
    // shell-special characters take escaped backslashes.
    for (const auto &c : cases)
        EXPECT_EQ(DesktopEntryExecValue({QString::fromUtf8(c.path)}).toStdString(), c.exec) << c.path;
    // Several arguments are each quoted and joined by single spaces.
    EXPECT_EQ(DesktopEntryExecValue({QStringLiteral("/opt/t"), QStringLiteral("--data-dir"), QStringLiteral("/srv/my data")})
                  .toStdString(),
              R"("/opt/t" "--data-dir" "/srv/my data")");
}

class Autostart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        m_saved = qgetenv("XDG_CONFIG_HOME");
        // Both the value and whether it was set are saved, because restoring an empty value
        // differs from unsetting the variable.
        m_hadSaved = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }
    void TearDown() override
    {
        if (m_hadSaved)
            qputenv("XDG_CONFIG_HOME", m_saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QTemporaryDir m_config;
    QByteArray m_saved;
    bool m_hadSaved = false;
};

TEST_F(Autostart, EntryWrittenAndRemoved)
{
    const QString entry = m_config.path() + QStringLiteral("/autostart/telvoro.desktop");
    EXPECT_EQ(AutostartEntryPath(), entry);

    // Writes the entry under the temporary config home; the file must start with the group header
    // and name the test binary in Exec.
    ASSERT_TRUE(SetRunOnWindowStart(true));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Exec=") + DesktopEntryExecValue({QCoreApplication::applicationFilePath()})));

    ASSERT_TRUE(SetRunOnWindowStart(true)); // again: replaced, not duplicated
    EXPECT_TRUE(SetRunOnWindowStart(false));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(SetRunOnWindowStart(false)); // nothing left to remove
}

TEST_F(Autostart, ChosenDataFolderIsPassedOn)
{
    // A folder given with --data-dir must be the one the session opens at login, not the
    // default one.
    const QString saved = TDataPaths::DataDir();
    QTemporaryDir data;
    // The space in the folder name checks that it is quoted as a single argument after --data-dir.
    TDataPaths::Init(data.path() + QStringLiteral("/my data"));
    ASSERT_TRUE(SetRunOnWindowStart(true));
    QFile file(AutostartEntryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=") +
                              DesktopEntryExecValue({QCoreApplication::applicationFilePath(), QStringLiteral("--data-dir"),
                                                     data.path() + QStringLiteral("/my data")})))
        << text.toStdString();
    TDataPaths::SetDataDir(saved);
}

TEST_F(Autostart, RelativeConfigHomeIsIgnored)
{
    // A relative config home is not used; the entry falls back to .config under the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(AutostartEntryPath(), QDir::homePath() + QStringLiteral("/.config/autostart/telvoro.desktop"));
}

} // namespace
