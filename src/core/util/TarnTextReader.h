#pragma once

#include "core/util/GbkCodec.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>


/// The encoding of a text file: asked for by the user (Auto lets the reader decide) or found.
enum class TTextEncoding
{
    Auto,
    Gbk,
    Utf8,
    Utf16LE, ///< also asked for as plain "UTF-16": a FE FF mark still makes it big-endian
    Utf16BE,
};

/// "GBK", "UTF-8", "UTF-16LE", "UTF-16BE"; "自动" for Auto.
QString TextEncodingName(TTextEncoding encoding);

/// Reads a text file line by line; every import uses it. With TTextEncoding::Auto the encoding
/// follows the file: a byte order mark (UTF-8 EF BB BF, UTF-16 LE FF FE, UTF-16 BE FE FF)
/// selects Unicode; without one, a file that is valid UTF-8 and holds non-ASCII bytes is UTF-8
/// (what most tools save today), anything else GBK, the ANSI code page of the Simplified
/// Chinese systems the files come from. GBK text with Chinese in it is practically never valid
/// UTF-8, so the check is safe. It runs on the reader's own blocks: ASCII text is the same in
/// both and is handed out at once; from the first non-ASCII byte on, the raw bytes are held
/// until the rest of the file is checked, or until so much valid UTF-8 with many multi-byte
/// characters was seen that GBK is out of the question, so a large file is read once.
/// A file read as UTF-8 without a mark follows the Unicode rules below.
///
/// The two modes signal the end differently, and callers rely on both:
/// - GBK ("ANSI") mode: every line comes with `isend` false; one more call then returns an empty
///   string with `isend` true. Lines end at LF or CR LF.
/// - Unicode mode: the last line comes with `isend` true; a final line break gives no extra empty
///   line. Lines end at CR, LF or CR LF.
/// A file found to be UTF-8 only while its last line was read ends the GBK way. The caller's
/// loop is therefore: line = ReadLine(isend); use the line (trimmed, skipped when
/// empty); stop when isend.
///
/// The file is read in large blocks and decoded incrementally, so a file of millions of lines
/// costs a few hundred reads, not one per line.
class TTarnTextReader final
{
public:
    static constexpr qsizetype DefaultBlockSize = 1 << 20;

    explicit TTarnTextReader(const QString &AFileName, TTextEncoding encoding = TTextEncoding::Auto);
    ~TTarnTextReader();
    Q_DISABLE_COPY_MOVE(TTarnTextReader)

    /// Opens the file and decides its mode. False (and closed) when the file is missing,
    /// unreadable or shorter than two bytes. Again while open: nothing happens, true.
    bool Open();
    /// The next line without its line break; see the class comment for `isend`. On a closed
    /// reader: an empty string with `isend` false. A read error ends the file (`isend` true) and
    /// is reported by HasReadError().
    QString ReadLine(bool &isend);
    /// Closes the file if open. The reader can be opened again; the mode is probed again.
    void Close();

    bool IsOpen() const { return FIsOpen; }
    /// True while the file is read as GBK: no byte order mark and, with Auto, not (yet) found
    /// to be UTF-8.
    bool IsAscii() const { return FIsAscii; }
    /// The encoding the file is read in (GBK while Auto has not decided yet).
    TTextEncoding Encoding() const;
    /// True once the encoding is settled: a mark, a choice other than Auto, or the check done.
    bool EncodingDecided() const { return m_decided; }
    const QString &FileName() const { return FFileName; }
    /// True when reading failed after a successful Open (since that Open).
    bool HasReadError() const { return m_readError; }

    /// Size of each read; the default suits large files. Takes effect at the next Open.
    void SetBlockSize(qsizetype size) { m_blockSize = size > 0 ? size : DefaultBlockSize; }
    /// A line longer than `length` characters (0: no limit) ends the file (`isend` true) and
    /// is reported by LineTooLong(), so a file without line breaks never ends up in memory whole.
    void SetMaxLineLength(qsizetype length) { m_maxLine = qMax<qsizetype>(length, 0); }
    /// True when a line longer than the limit stopped reading (since the last Open).
    bool LineTooLong() const { return m_lineTooLong; }

private:
    bool Fill();
    void AppendUnicode(QByteArrayView bytes);
    QString TakeLine(qsizetype end, qsizetype next);
    QString ReadAsciiLine(bool &isend);
    QString ReadUnicodeLine(bool &isend);
    bool OverLong(qsizetype scanned);
    bool AtEnd();
    bool ScanUtf8(QByteArrayView bytes);
    void Decide(bool utf8);
    void StartUnicode(QStringConverter::Encoding encoding);
    void DecodeUnicodeBlock(QByteArrayView bytes);

    QString FFileName;
    bool FIsOpen = false;
    bool FIsAscii = false;
    TTextEncoding m_requested;
    bool m_decided = false;
    QByteArray m_held;          // raw bytes from the first non-ASCII byte while Auto decides
    int m_utf8Need = 0;         // continuation bytes still expected by the UTF-8 check
    uchar m_utf8Low = 0x80;     // range of the next continuation byte
    uchar m_utf8High = 0xBF;
    qint64 m_utf8Sequences = 0; // multi-byte characters seen by the check

    QFile m_file;
    qsizetype m_blockSize = DefaultBlockSize;
    QByteArray m_block;
    TGbkDecoder m_gbk;
    QStringConverter::Encoding m_encoding = QStringConverter::Utf8;
    QStringDecoder m_unicode;
    qsizetype m_carry = 0; // bytes of an unfinished character kept at the start of m_block
    QString m_text;     // decoded text not yet returned starts at m_pos
    qsizetype m_pos = 0;
    bool m_eof = false; // the file is fully read and decoded into m_text
    bool m_readError = false;
    qsizetype m_maxLine = 0;
    bool m_lineTooLong = false;
};
