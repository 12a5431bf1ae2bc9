#include "core/util/GbkCodec.h"
#include "core/util/MobileNoFilter.h"
#include "core/util/TarnTextReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

namespace {

// QString::fromUtf16 would drop a leading U+FEFF; a view keeps every character.
QString U(const char16_t *s)
{
    return QStringView(s).toString();
}

struct Read
{
    QString line;
    bool isend;
    bool operator==(const Read &) const = default;
    friend void PrintTo(const Read &r, std::ostream *os) { *os << '"' << r.line.toStdString() << "\" " << r.isend; }
};

// The callers' loop: read, keep the line, stop at isend. A runaway reader fails instead of hanging.
std::vector<Read> ReadAll(TTarnTextReader &reader)
{
    std::vector<Read> out;
    bool isend = false;
    while (!isend && out.size() < 100000) {
        QString line = reader.ReadLine(isend);
        out.push_back({line, isend});
    }
    return out;
}

std::vector<Read> ReadFile(const QString &path, qsizetype blockSize = TTarnTextReader::DefaultBlockSize)
{
    TTarnTextReader reader(path);
    reader.SetBlockSize(blockSize);
    if (!reader.Open())
        return {};
    return ReadAll(reader);
}

QString Fixture(const char *name)
{
    return QStringLiteral(TELVORO_FIXTURES_DIR "/text/") + QLatin1String(name);
}

const QStringList kFixtureLines = {
    U(u"客户名单"),
    U(u"张三,13800000001,北京市朝阳区"),
    U(u"李四\t13900000002\t上海市浦东新区"),
    U(u"王五 电话:10000000003 备注:老客户"),
    U(u"欢迎光临！价格€25"),
};

class TextDir : public ::testing::Test
{
protected:
    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

// ---- the committed fixtures: one text, four encodings ----

struct FixtureCase
{
    const char *name;
    const char *file;
    bool ascii;
};

class ReaderFixtures : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P(ReaderFixtures, EveryEncodingGivesTheSameLinesAndItsOwnEndSequence)
{
    const FixtureCase &c = GetParam();
    TTarnTextReader reader(Fixture(c.file));
    ASSERT_TRUE(reader.Open());
    EXPECT_EQ(reader.IsAscii(), c.ascii);
    const std::vector<Read> reads = ReadAll(reader);

    std::vector<Read> expected;
    for (const QString &line : kFixtureLines)
        expected.push_back({line, false});
    if (c.ascii)
        expected.push_back({QString(), true}); // one more call reports the end
    else
        expected.back().isend = true; // the last line carries the end
    EXPECT_EQ(reads, expected);
}

TEST_P(ReaderFixtures, BlockSizeNeverChangesTheResult)
{
    // Small blocks cut GBK pairs, UTF-8 sequences, UTF-16 units, the mark and CR LF pairs at
    // every possible place.
    const QString path = Fixture(GetParam().file);
    const std::vector<Read> reference = ReadFile(path);
    ASSERT_FALSE(reference.empty());
    for (qsizetype block = 1; block <= 9; ++block)
        EXPECT_EQ(ReadFile(path, block), reference) << "block size " << block;
}

INSTANTIATE_TEST_SUITE_P(Encodings, ReaderFixtures,
                         ::testing::Values(FixtureCase{"Gbk", "gbk.txt", true},
                                           FixtureCase{"Utf8NoBom", "utf8-nobom.txt", false},
                                           FixtureCase{"Utf8Bom", "utf8-bom.txt", false},
                                           FixtureCase{"Utf16LeBom", "utf16le-bom.txt", false},
                                           FixtureCase{"Utf16BeBom", "utf16be-bom.txt", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- telling UTF-8 without a mark from GBK ----

// Reads `path` whole in `encoding`, with the given block size; the decoded lines.
QStringList Lines(const QString &path, TTextEncoding encoding, qsizetype blockSize = TTarnTextReader::DefaultBlockSize,
                  TTextEncoding *used = nullptr)
{
    TTarnTextReader reader(path, encoding);
    reader.SetBlockSize(blockSize);
    if (!reader.Open())
        return {QStringLiteral("<not open>")};
    // An empty read with the end flag is no line: GBK mode ends so, and so does a file whose
    // encoding was settled only while its last line was read.
    QStringList lines;
    for (const Read &r : ReadAll(reader)) {
        if (!(r.isend && r.line.isEmpty()))
            lines << r.line;
    }
    if (used)
        *used = reader.Encoding();
    return lines;
}

struct DetectCase
{
    const char *name;
    QByteArray bytes;
    TTextEncoding found;
    QStringList lines;
};

class ReaderDetects : public TextDir, public ::testing::WithParamInterface<DetectCase>
{
};

TEST_P(ReaderDetects, EncodingOfAFileWithoutMark)
{
    const DetectCase &c = GetParam();
    const QString path = Write(QStringLiteral("f.txt"), c.bytes);
    // Blocks of one byte up to the default: the decision never depends on where a block ends.
    for (const qsizetype block : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(16),
                                  TTarnTextReader::DefaultBlockSize}) {
        TTextEncoding used = TTextEncoding::Auto;
        EXPECT_EQ(Lines(path, TTextEncoding::Auto, block, &used), c.lines) << "block " << block;
        EXPECT_EQ(used, c.found) << "block " << block;
    }
}

// GBK bytes that are valid UTF-8 as well (lead C2..DF, trail 80..BF): "模职" in GBK.
const QByteArray kGbkLooksUtf8 = "\xC4\xA3\xD6\xB0";

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderDetects,
    ::testing::Values(
        DetectCase{"Utf8Chinese", U(u"张三\n13900000001\n").toUtf8(), TTextEncoding::Utf8,
                   {U(u"张三"), QStringLiteral("13900000001")}},
        // ASCII lines first: the check goes on to the first non-ASCII byte and beyond.
        DetectCase{"Utf8AfterAsciiLines", "a\nb\n" + U(u"李四€😀").toUtf8(), TTextEncoding::Utf8,
                   {QStringLiteral("a"), QStringLiteral("b"), U(u"李四€😀")}},
        DetectCase{"GbkChinese", TGbkCodec::Encode(U(u"张三\r\n13900000001\r\n")), TTextEncoding::Gbk,
                   {U(u"张三"), QStringLiteral("13900000001")}},
        // Early GBK lines that happen to be valid UTF-8 do not decide: a later line does.
        DetectCase{"GbkValidUtf8FirstLines", "ab\r\n" + kGbkLooksUtf8 + "\r\n" + TGbkCodec::Encode(U(u"王五\r\n")),
                   TTextEncoding::Gbk, {QStringLiteral("ab"), TGbkCodec::Decode(kGbkLooksUtf8), U(u"王五")}},
        // A UTF-8 file cut inside its last character, overlong forms and encoded surrogates are
        // not UTF-8.
        DetectCase{"Utf8CutAtTheEnd", "a\n\xE5\xBC", TTextEncoding::Gbk, {QStringLiteral("a"), TGbkCodec::Decode("\xE5\xBC")}},
        DetectCase{"OverlongSlash", "\xC0\xAF", TTextEncoding::Gbk, {TGbkCodec::Decode("\xC0\xAF")}},
        DetectCase{"EncodedSurrogate", "\xED\xA0\x80", TTextEncoding::Gbk, {TGbkCodec::Decode("\xED\xA0\x80")}},
        DetectCase{"AsciiOnly", "a\r\nb", TTextEncoding::Gbk, {QStringLiteral("a"), QStringLiteral("b")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TextDir, LargeUtf8FileIsSettledLongBeforeItsEnd)
{
    // Far more than the reader holds back: it settles on UTF-8 from the evidence and reads the
    // rest as it comes, keeping only a bounded part of the file in memory.
    const QByteArray line = U(u"13900000001\t张三\t北京市朝阳区建国路88号\r\n").toUtf8();
    QByteArray bytes;
    while (bytes.size() < (24 << 20))
        bytes += line;
    const QString path = Write(QStringLiteral("big.txt"), bytes);
    TTarnTextReader reader(path);
    ASSERT_TRUE(reader.Open());
    bool isend = false;
    EXPECT_EQ(reader.ReadLine(isend), U(u"13900000001\t张三\t北京市朝阳区建国路88号"));
    EXPECT_TRUE(reader.EncodingDecided());
    EXPECT_EQ(reader.Encoding(), TTextEncoding::Utf8);
    qint64 lines = 1;
    while (!isend) {
        if (!reader.ReadLine(isend).isEmpty())
            ++lines;
    }
    EXPECT_EQ(lines, bytes.size() / line.size());
}

TEST_F(TextDir, ChosenEncodingOverridesTheFile)
{
    const QString utf8 = Write(QStringLiteral("utf8.txt"), U(u"张三\n").toUtf8());
    const QString gbk = Write(QStringLiteral("gbk.txt"), TGbkCodec::Encode(U(u"张三\n")));
    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QString le = Write(QStringLiteral("le.txt"), encoder.encode(U(u"张三\n")));
    const QString beMark = Fixture("utf16be-bom.txt");

    EXPECT_EQ(Lines(utf8, TTextEncoding::Gbk), QStringList{TGbkCodec::Decode(U(u"张三").toUtf8())});
    EXPECT_EQ(Lines(gbk, TTextEncoding::Utf8), QStringList{QString::fromUtf8(TGbkCodec::Encode(U(u"张三")))});
    EXPECT_EQ(Lines(gbk, TTextEncoding::Gbk), QStringList{U(u"张三")});
    // Without a mark UTF-16 is little-endian; with one, the mark tells the byte order.
    EXPECT_EQ(Lines(le, TTextEncoding::Utf16LE), QStringList{U(u"张三")});
    TTextEncoding used = TTextEncoding::Auto;
    EXPECT_EQ(Lines(beMark, TTextEncoding::Utf16LE, TTarnTextReader::DefaultBlockSize, &used), kFixtureLines);
    EXPECT_EQ(used, TTextEncoding::Utf16BE);
    // A UTF-8 mark asked for as UTF-8 is skipped, asked for as GBK it is text.
    EXPECT_EQ(Lines(Fixture("utf8-bom.txt"), TTextEncoding::Utf8), kFixtureLines);
    EXPECT_NE(Lines(Fixture("utf8-bom.txt"), TTextEncoding::Gbk).value(0), kFixtureLines.at(0));
}

// ---- line breaks and the end flag, mode by mode ----

struct EndCase
{
    const char *name;
    QByteArray bytes;
    std::vector<Read> reads;
};

class ReaderEnds : public TextDir, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(ReaderEnds, LinesAndEndFlag)
{
    const EndCase &c = GetParam();
    const QString path = Write(QStringLiteral("f.txt"), c.bytes);
    EXPECT_EQ(ReadFile(path), c.reads);
    EXPECT_EQ(ReadFile(path, 1), c.reads) << "with one-byte blocks";
}

const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderEnds,
    ::testing::Values(
        // GBK ("ANSI"): LF or CR LF end a line; one extra empty read reports the end.
        EndCase{"AnsiTwoLinesCrLf", "a\r\nb\r\n", {{kA, false}, {kB, false}, {{}, true}}},
        EndCase{"AnsiNoFinalBreak", "a\nb", {{kA, false}, {kB, false}, {{}, true}}},
        EndCase{"AnsiOnlyBreaks", "\n\n", {{{}, false}, {{}, false}, {{}, true}}},
        EndCase{"AnsiLoneCrIsText", "a\rb\n", {{QStringLiteral("a\rb"), false}, {{}, true}}},
        EndCase{"AnsiTwoBytes", "ab", {{QStringLiteral("ab"), false}, {{}, true}}},
        // Unicode: CR, LF or CR LF end a line; the last line carries the end.
        EndCase{"Utf8TwoLinesCrLf", "\xEF\xBB\xBF" "a\r\nb\r\n", {{kA, false}, {kB, true}}},
        EndCase{"Utf8NoFinalBreak", "\xEF\xBB\xBF" "a\nb", {{kA, false}, {kB, true}}},
        EndCase{"Utf8CrBreaks", "\xEF\xBB\xBF" "a\rb\r", {{kA, false}, {kB, true}}},
        EndCase{"Utf8EmptyLineInside", "\xEF\xBB\xBF" "a\n\r\nb\n", {{kA, false}, {{}, false}, {kB, true}}},
        EndCase{"Utf8TwoBreaksAtEnd", "\xEF\xBB\xBF" "a\n\n", {{kA, false}, {{}, true}}},
        EndCase{"Utf8MarkOnly", "\xEF\xBB\xBF", {{{}, true}}},
        EndCase{"Utf16LeMarkOnly", "\xFF\xFE", {{{}, true}}},
        EndCase{"Utf16BeTwoLines", QByteArray("\xFE\xFF\0a\0\r\0\n\0b\0\n", 12), {{kA, false}, {kB, true}}},
        // A second mark after the first is text, not another mark.
        EndCase{"Utf16LeDoubleMark", QByteArray("\xFF\xFE\xFF\xFEx\0", 6), {{U(u"\uFEFFx"), true}}},
        // Broken bytes become U+FFFD (one per byte) rather than vanishing.
        EndCase{"Utf8CutSequence", "\xEF\xBB\xBF" "a\n\xE4\xB8", {{kA, false}, {U(u"\uFFFD\uFFFD"), true}}},
        EndCase{"Utf16OddByte", QByteArray("\xFF\xFEx\0y", 5), {{U(u"x\uFFFD"), true}}},
        // "EF BB" without "BF" is no mark: Unicode mode, decoded as UTF-8 from the first byte.
        EndCase{"Utf8HalfMark", "\xEF\xBB" "ab\n", {{U(u"\uFFFD\uFFFDab"), true}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TextDir, UnicodeCharactersSurviveEveryBlockCut)
{
    // Four-byte UTF-8 sequences and surrogate pairs next to CR LF, cut at every block size.
    const QString text = U(u"a😀\r\n中𠀀b\r😀");
    const std::vector<Read> expected = {{U(u"a😀"), false}, {U(u"中𠀀b"), false}, {U(u"😀"), true}};
    for (const auto encoding : {QStringConverter::Utf8, QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const QString path = Write(QStringLiteral("u.txt"), encoder.encode(text));
        for (qsizetype block = 1; block <= 9; ++block)
            EXPECT_EQ(ReadFile(path, block), expected) << encoder.name() << " block " << block;
    }
}

TEST_F(TextDir, CallsAfterTheEndKeepReportingTheEnd)
{
    for (const QByteArray &bytes : {QByteArray("a\n"), QByteArray("\xEF\xBB\xBF" "a\n")}) {
        TTarnTextReader reader(Write(QStringLiteral("f.txt"), bytes));
        ASSERT_TRUE(reader.Open());
        ReadAll(reader);
        bool isend = false;
        EXPECT_EQ(reader.ReadLine(isend), QString());
        EXPECT_TRUE(isend);
    }
}

// ---- opening ----

TEST_F(TextDir, OpenFailsForMissingTinyAndNonFiles)
{
    const QString paths[] = {
        m_dir.filePath(QStringLiteral("missing.txt")),
        Write(QStringLiteral("empty.txt"), QByteArray()),
        Write(QStringLiteral("one.txt"), "1"),
        m_dir.path(), // a folder
    };
    for (const QString &path : paths) {
        TTarnTextReader reader(path);
        EXPECT_FALSE(reader.Open()) << path.toStdString();
        EXPECT_FALSE(reader.IsOpen());
        bool isend = true;
        EXPECT_EQ(reader.ReadLine(isend), QString());
        EXPECT_FALSE(isend) << "a closed reader reports no end";
    }
}

TEST_F(TextDir, ReopeningProbesTheModeAgainAndStartsOver)
{
    const QString path = Write(QStringLiteral("f.txt"), TGbkCodec::Encode(U(u"第一行\n第二行\n")));
    TTarnTextReader reader(path);
    ASSERT_TRUE(reader.Open());
    EXPECT_TRUE(reader.IsAscii());
    bool isend = false;
    EXPECT_EQ(reader.ReadLine(isend), U(u"第一行"));
    EXPECT_TRUE(reader.Open()) << "a second Open while open changes nothing";
    EXPECT_EQ(reader.ReadLine(isend), U(u"第二行"));

    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    Write(QStringLiteral("f.txt"), "\xEF\xBB\xBF" + U(u"新内容\n").toUtf8());
    ASSERT_TRUE(reader.Open());
    EXPECT_FALSE(reader.IsAscii());
    EXPECT_EQ(ReadAll(reader), (std::vector<Read>{{U(u"新内容"), true}}));
}

// ---- large and hostile input ----

TEST_F(TextDir, GbkCharacterCutByTheDefaultBlockEnd)
{
    // The first read ends between the two bytes of "中".
    const QByteArray prefix(TTarnTextReader::DefaultBlockSize - 1, 'x');
    const QString path = Write(QStringLiteral("big.txt"), prefix + TGbkCodec::Encode(U(u"中文\r\n第二行")));
    EXPECT_EQ(ReadFile(path), (std::vector<Read>{{QString::fromLatin1(prefix) + U(u"中文"), false},
                                                 {U(u"第二行"), false},
                                                 {{}, true}}));
}

TEST_F(TextDir, BinaryFileReadsAsGarbageLinesToTheEnd)
{
    QByteArray bytes(200000, Qt::Uninitialized);
    QRandomGenerator rng(12345);
    for (char &b : bytes)
        b = static_cast<char>(rng.bounded(256));
    bytes[0] = 0;                  // no mark
    bytes[bytes.size() - 1] = 'z'; // ends inside a line
    const auto breaks = static_cast<size_t>(bytes.count('\n'));
    for (const qsizetype block : {qsizetype(7), TTarnTextReader::DefaultBlockSize}) {
        const std::vector<Read> reads = ReadFile(Write(QStringLiteral("bin.dat"), bytes), block);
        // every line feed ends a line, the tail is a line, then the end marker
        EXPECT_EQ(reads.size(), breaks + 2);
        EXPECT_TRUE(reads.back().isend);
    }
}

} // namespace
