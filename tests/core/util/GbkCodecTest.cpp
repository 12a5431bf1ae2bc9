#include "core/util/GbkCodec.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// QString::fromUtf16 would drop a leading U+FEFF; a view keeps every character.
QString U(const char16_t *s)
{
    return QStringView(s).toString();
}

struct RoundTripCase
{
    const char *name;
    QString text;
    QByteArray gbk; // as iconv writes it
};

class GbkRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(GbkRoundTrip, EncodesToKnownBytesAndBack)
{
    const RoundTripCase &c = GetParam();
    EXPECT_EQ(TGbkCodec::Encode(c.text), c.gbk);
    EXPECT_EQ(TGbkCodec::Decode(c.gbk), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GbkRoundTrip,
    ::testing::Values(RoundTripCase{"empty", QString(), QByteArray()},
                      RoundTripCase{"ascii", QStringLiteral("a1,\t\r\n~"), QByteArrayLiteral("a1,\t\r\n~")},
                      RoundTripCase{"chinese", U(u"中文短信"), QByteArrayLiteral("\xD6\xD0\xCE\xC4\xB6\xCC\xD0\xC5")},
                      // code page 936 keeps the euro sign in the single byte 0x80
                      RoundTripCase{"euro", U(u"€5"), QByteArrayLiteral("\x80" "5")},
                      RoundTripCase{"fullwidth", U(u"！１"), QByteArrayLiteral("\xA3\xA1\xA3\xB1")},
                      RoundTripCase{"mixed", U(u"A张三13800000001"), QByteArrayLiteral("A\xD5\xC5\xC8\xFD" "13800000001")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GbkCodec, UnmappableCharactersEncodeAsOneQuestionMarkEach)
{
    const struct
    {
        QString text;
        QByteArray gbk;
    } cases[] = {
        {U(u"a😀b"), "a?b"},                        // outside the BMP: one "?" for the pair
        {U(u"短信😀😀"), "\xB6\xCC\xD0\xC5??"},
        {QString(u'a') + QChar(0xD800) + u'b', "a?b"}, // lone high surrogate
        {QString(u'a') + QChar(0xDC00), "a?"},          // lone low surrogate at the end
        {QString(u'a') + QChar(0xD800), "a?"},          // high surrogate cut at the end
        {U(u"x한y"), "x?y"},                        // Hangul syllables are not in GBK
    };
    for (const auto &c : cases)
        EXPECT_EQ(TGbkCodec::Encode(c.text), c.gbk) << c.text.toStdString();
}

TEST(GbkCodec, BadBytesDecodeAsReplacementWithoutEatingAsciiAfterThem)
{
    const struct
    {
        QByteArray gbk;
        QString text;
    } cases[] = {
        {"\xFF", U(u"\uFFFD")},
        {"a\xD6", U(u"a\uFFFD")},               // lead byte cut off at the end
        {"\x81" "0", U(u"\uFFFD" "0")},         // a digit after a lead byte stays a digit
        {"\xD6\n\xD0\xC5", U(u"\uFFFD\n信")},   // and a line feed stays a line feed
        {"\x81\x7F" "b", U(u"\uFFFD\x7F" "b")}, // 0x7F is never a trail byte
        {"\xA2\xE3" "z", U(u"\uFFFD" "z")},     // unassigned pair: one replacement for both bytes
    };
    for (const auto &c : cases)
        EXPECT_EQ(TGbkCodec::Decode(c.gbk), c.text) << c.gbk.toHex().toStdString();
}

TEST(GbkCodec, EveryBmpCharacterSurvivesEncodeAndDecode)
{
    // Walks the whole table: each character iconv can write in GBK must come back unchanged.
    int mapped = 0;
    QStringList failures;
    for (char32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const QString text(QChar(static_cast<char16_t>(cp)));
        const QByteArray gbk = TGbkCodec::Encode(text);
        if (gbk == "?")
            continue;
        ++mapped;
        if (TGbkCodec::Decode(gbk) != text)
            failures << QString::number(cp, 16);
    }
    EXPECT_GT(mapped, 21000); // GBK holds about 21,900 characters
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u' ').toStdString();
}

TEST(GbkDecoder, ChunkedDecodingEqualsOneShotAtEverySplit)
{
    QFile file(QStringLiteral(TELVORO_FIXTURES_DIR "/text/gbk.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A bad lead byte at the end too, so the pending byte is also flushed by FinishAppend.
    const QByteArray bytes = file.readAll() + "\xA2\xE3\xD6";
    const QString whole = TGbkCodec::Decode(bytes);
    ASSERT_TRUE(whole.startsWith(U(u"客户名单\r\n")));

    for (qsizetype split = 0; split <= bytes.size(); ++split) {
        TGbkDecoder decoder;
        QString text;
        decoder.DecodeAppend(QByteArrayView(bytes).first(split), text);
        decoder.DecodeAppend(QByteArrayView(bytes).sliced(split), text);
        decoder.FinishAppend(text);
        ASSERT_EQ(text, whole) << "split at " << split;
    }

    TGbkDecoder decoder;
    QString text;
    for (const char b : bytes)
        decoder.DecodeAppend(QByteArrayView(&b, 1), text);
    EXPECT_TRUE(decoder.HasPending());
    decoder.FinishAppend(text);
    EXPECT_FALSE(decoder.HasPending());
    EXPECT_EQ(text, whole);
}

} // namespace
