// Records of tab-separated and comma-separated (CSV) text files: the separator found from the
// first non-blank line, quoted CSV fields holding commas, quotes and line breaks, blank lines.

#include "core/util/DelimitedTextReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

struct RecordCase
{
    const char *name;
    QByteArray bytes; // UTF-8 with a mark, so the encoding plays no part
    TTextDelimiter asked;
    TTextDelimiter found;
    QList<QStringList> records; // an empty list is a blank line
};

class DelimitedRecords : public ::testing::TestWithParam<RecordCase>
{
protected:
    QTemporaryDir m_dir;
};

TEST_P(DelimitedRecords, SplitsLikeTheToolsThatWriteThem)
{
    const RecordCase &c = GetParam();
    const QString path = m_dir.filePath(QStringLiteral("f.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF" + c.bytes);
    file.close();

    TDelimitedTextReader reader(path, TTextEncoding::Auto, c.asked);
    ASSERT_TRUE(reader.Open());
    QList<QStringList> records;
    QStringList fields;
    while (reader.ReadRecord(fields) && records.size() < 100)
        records << fields;
    EXPECT_EQ(records, c.records) << [&] {
        std::string text;
        for (const QStringList &r : records)
            text += '[' + r.join(u'|').toStdString() + ']';
        return text;
    }();
    EXPECT_EQ(reader.Delimiter(), c.found);
    EXPECT_FALSE(reader.ReadRecord(fields)) << "the end stays the end";
}

QStringList L(std::initializer_list<const char16_t *> fields)
{
    QStringList list;
    for (const char16_t *f : fields)
        list << QString::fromUtf16(f);
    return list;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DelimitedRecords,
    ::testing::Values(
        // The first non-blank line decides; a comma in a tab-separated file is text.
        RecordCase{"TabFirstLine", "\r\na\tb,c\r\n1,2\t3\r\n", TTextDelimiter::Auto, TTextDelimiter::Tab,
                   {{}, L({u"a", u"b,c"}), L({u"1,2", u"3"})}},
        RecordCase{"CommaFirstLine", "a,b\n\"x\ty\",2\n", TTextDelimiter::Auto, TTextDelimiter::Comma,
                   {L({u"a", u"b"}), L({u"x\ty", u"2"})}},
        RecordCase{"NeitherIsTab", "abc\nd,e\n", TTextDelimiter::Auto, TTextDelimiter::Tab,
                   {L({u"abc"}), L({u"d,e"})}},
        // Tab: every tab splits, empty fields stay, quotes are text.
        RecordCase{"TabKeepsEmptyFields", "\ta\t\t\"b\"\t\n", TTextDelimiter::Tab, TTextDelimiter::Tab,
                   {L({u"", u"a", u"", u"\"b\"", u""})}},
        // CSV as Excel and LibreOffice write it: quotes where needed, "" for a quote, CR LF.
        RecordCase{"CsvQuotedCommaAndQuote",
                   "13900000001,\"星辰科技, 朝阳\",\"上海\"\"好\"\"店\",,\r\n", TTextDelimiter::Comma,
                   TTextDelimiter::Comma, {L({u"13900000001", u"星辰科技, 朝阳", u"上海\"好\"店", u"", u""})}},
        // A line break inside quotes belongs to the field, blank lines inside it too.
        RecordCase{"CsvLineBreaksInQuotes", "a,\"第一行\r\n\r\n第三行\",b\r\nc,d\r\n", TTextDelimiter::Comma,
                   TTextDelimiter::Comma, {L({u"a", u"第一行\n\n第三行", u"b"}), L({u"c", u"d"})}},
        // Blanks before an opening quote are layout; a quote inside unquoted text is text;
        // text after a closing quote is kept.
        RecordCase{"CsvLenientQuotes", "a, \"b,c\" ,x\"y\"z,\"q\"r\n", TTextDelimiter::Comma, TTextDelimiter::Comma,
                   {L({u"a", u"b,c ", u"x\"y\"z", u"qr"})}},
        // A quote never closed takes the rest of the file instead of losing it.
        RecordCase{"CsvUnclosedQuote", "a,\"b\nc,d\n", TTextDelimiter::Comma, TTextDelimiter::Comma,
                   {L({u"a", u"b\nc,d"})}},
        RecordCase{"CsvChosenForTabbedText", "a\tb,c\n", TTextDelimiter::Comma, TTextDelimiter::Comma,
                   {L({u"a\tb", u"c"})}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
