// Records of tab-separated and comma-separated (CSV) text files: the separator found from the
// first non-blank line, one quote rule for every separator (quoted fields holding separators,
// quotes and line breaks), blank lines, and files refused with the line that breaks them.

#include "core/util/DelimitedTextReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>

using namespace Qt::StringLiterals;

namespace {

struct RecordCase
{
    const char *name;
    QByteArray bytes; // UTF-8 with a mark, so the encoding plays no part
    TTextDelimiter asked;
    TTextDelimiter found;
    QList<QStringList> records; // an empty list is a blank line
    const char16_t *error = u""; // what stops the reader, after `records`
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
    EXPECT_EQ(reader.Error(), QString::fromUtf16(c.error));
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
        // Tab: every tab outside quotes splits, empty fields stay.
        RecordCase{"TabKeepsEmptyFields", "\ta\t\t\"b\"\t\n", TTextDelimiter::Tab, TTextDelimiter::Tab,
                   {L({u"", u"a", u"", u"b", u""})}},
        // A spreadsheet's "Unicode text" export: a cell holding a tab, a line break or a quote
        // is quoted with its quotes doubled; a quote inside unquoted text is text.
        RecordCase{"TabQuotedCells",
                   "13900000001\t\"孙\"\"五\"\"\"\t\"星辰\t科技\"\t\"第一行\n第二行\"\t5\"屏幕\r\nx\ty\r\n",
                   TTextDelimiter::Auto, TTextDelimiter::Tab,
                   {L({u"13900000001", u"孙\"五\"", u"星辰\t科技", u"第一行\n第二行", u"5\"屏幕"}), L({u"x", u"y"})}},
        // Trailing empty fields may be left out: the record is shorter, nothing more.
        RecordCase{"TabShortRecord", "a\tb\tc\nd\n", TTextDelimiter::Tab, TTextDelimiter::Tab,
                   {L({u"a", u"b", u"c"}), L({u"d"})}},
        // No separator: one field per record, the quote rule still holds (a list of texts).
        RecordCase{"NoneOneFieldPerRecord", "a\tb,c\n\"多\n行\"\n", TTextDelimiter::None, TTextDelimiter::None,
                   {L({u"a\tb,c"}), L({u"多\n行"})}},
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
        // A quote never closed stops the reader at the line where it opened: nothing after it
        // is guessed at, whatever the separator.
        RecordCase{"CsvUnclosedQuote", "h\na,\"b\nc,d\n", TTextDelimiter::Comma, TTextDelimiter::Comma,
                   {L({u"h"})}, u"第2行：双引号没有闭合"},
        RecordCase{"TabUnclosedQuote", "a\tb\n1\t2\n\r\n3\t\"4\n5\t6", TTextDelimiter::Tab, TTextDelimiter::Tab,
                   {L({u"a", u"b"}), L({u"1", u"2"}), {}}, u"第4行：双引号没有闭合"},
        RecordCase{"CsvChosenForTabbedText", "a\tb,c\n", TTextDelimiter::Comma, TTextDelimiter::Comma,
                   {L({u"a\tb", u"c"})}}),
    [](const auto &info) { return std::string(info.param.name); });

QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

QList<QStringList> ReadAll(const QString &path, TTextDelimiter delimiter, QString *error = nullptr)
{
    TDelimitedTextReader reader(path, TTextEncoding::Auto, delimiter);
    EXPECT_TRUE(reader.Open());
    QList<QStringList> records;
    QStringList fields;
    while (reader.ReadRecord(fields))
        records << fields;
    if (error)
        *error = reader.Error();
    return records;
}

// What the writers quote, the reader reads back: random records of awkward fields, written
// with every separator in UTF-8 and UTF-16, give the same records.
TEST(DelimitedRoundTrip, QuotedRecordsReadBackUnchanged)
{
    const QStringList pieces = {u"\t"_s,  u","_s,   u"\""_s,    u"\"\""_s, u"\n"_s, u"\n\n"_s, u" "_s,
                                u"张三"_s, u"😀"_s, u"0012"_s, u"a"_s,   u" \""_s,   u"x\"y"_s, u""_s};
    std::mt19937 random(20261214);
    for (const TTextDelimiter delimiter : {TTextDelimiter::Tab, TTextDelimiter::Comma, TTextDelimiter::None}) {
        const QChar separator = delimiter == TTextDelimiter::Tab ? QChar(u'\t') : QChar(u',');
        QList<QStringList> records;
        for (int r = 0; r < 200; ++r) {
            // The first field is never blank: a record of blank fields is a blank line.
            QStringList fields{QStringLiteral("1390000%1").arg(r, 4, 10, QChar(u'0'))};
            const int count = delimiter == TTextDelimiter::None ? 0 : int(random() % 6);
            for (int f = 0; f < count; ++f) {
                QString field;
                for (int p = int(random() % 5); p > 0; --p)
                    field += pieces.at(qsizetype(random() % pieces.size()));
                fields << field;
            }
            if (delimiter == TTextDelimiter::None) {
                for (int p = int(random() % 5); p > 0; --p)
                    fields[0] += pieces.at(qsizetype(random() % pieces.size()));
            }
            records << fields;
        }
        QString text;
        for (const QStringList &fields : std::as_const(records))
            text += JoinDelimitedFields(fields, separator) + u"\r\n";
        QTemporaryDir dir;
        const QByteArray utf8 = "\xEF\xBB\xBF" + text.toUtf8();
        QByteArray utf16("\xFF\xFE");
        utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        for (const QByteArray &bytes : {utf8, utf16}) {
            QString error;
            EXPECT_EQ(ReadAll(WriteFile(dir, "r.txt", bytes), delimiter, &error), records)
                << "separator " << int(delimiter) << (bytes == utf8 ? " UTF-8" : " UTF-16");
            EXPECT_EQ(error, QString());
        }
    }
    EXPECT_EQ(QuoteDelimitedField(u"plain 文本"_s, QChar(u'\t')), u"plain 文本"_s);
    EXPECT_EQ(QuoteDelimitedField(u"a,b"_s, QChar(u'\t')), u"a,b"_s) << "a comma is no tab";
    EXPECT_EQ(QuoteDelimitedField(u"孙\"五\""_s, QChar(u'\t')), u"\"孙\"\"五\"\"\""_s);
}

// A record that would not fit the bound is refused at its line, whether one endless line or
// a quoted field that runs on over many lines; reading never holds more than the bound.
TEST(DelimitedLimits, OverlongRecordsAreRefusedAtTheirLine)
{
    QTemporaryDir dir;
    const qsizetype over = TDelimitedTextReader::MaxRecordLength + 10;
    const QString problem = u"内容超过%1个字符，无法读取"_s.arg(TDelimitedTextReader::MaxRecordLength);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QList<QStringList> records;
        QString error;
    };
    const Case cases[] = {
        {"one-line", "h\n" + QByteArray(over, 'x') + "\nlast\n", {{u"h"_s}}, u"第2行："_s + problem},
        {"quoted-lines", "h\n\"" + QByteArray(120, 'y').append('\n').repeated(over / 100) + "\"\n",
         {{u"h"_s}}, u"第2行："_s + problem},
        {"just-fits", "h\n" + QByteArray(TDelimitedTextReader::MaxRecordLength, 'z') + "\n",
         {{u"h"_s}, {QString(TDelimitedTextReader::MaxRecordLength, u'z')}}, QString()},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(ReadAll(WriteFile(dir, c.name, c.bytes), TTextDelimiter::Tab, &error), c.records) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

} // namespace
