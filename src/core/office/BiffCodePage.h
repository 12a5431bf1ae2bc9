#pragma once

#include <QByteArrayView>
#include <QString>

/// Decoder of a workbook's 8-bit text by the code page its CODEPAGE record names. Excel 97 and
/// later write 1200 (UTF-16), and their "compressed" strings are then Latin-1; Excel 95 files
/// and some other writers store text in the system's code page, such as 936 (GBK) on Chinese
/// systems. An unknown code page, or bytes it cannot decode, fall back to Latin-1.
class TBiffCodePage final
{
public:
    TBiffCodePage() = default;
    ~TBiffCodePage();
    TBiffCodePage(const TBiffCodePage &) = delete;
    TBiffCodePage &operator=(const TBiffCodePage &) = delete;

    void Set(int codePage);
    int CodePage() const { return m_codePage; }
    QString Decode(QByteArrayView bytes) const;

private:
    enum class TMode { Latin1, Utf8, Gbk, Iconv };

    int m_codePage = 1200;
    TMode m_mode = TMode::Latin1;
    void *m_iconv = nullptr; // iconv_t, opened once per workbook
};
