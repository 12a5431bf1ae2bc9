#pragma once

#include "GbkCodec.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>


/// Reads a text file line by line; every import uses it. The encoding follows the file's first
/// bytes: a byte order mark (UTF-8 EF BB BF, UTF-16 LE FF FE, UTF-16 BE FE FF) selects Unicode,
/// anything else is read as GBK, the ANSI code page of the Simplified Chinese systems the files
/// come from.
///
/// The two modes signal the end differently, and callers rely on both:
/// - GBK ("ANSI") mode: every line comes with `isend` false; one more call then returns an empty
///   string with `isend` true. Lines end at LF or CR LF.
/// - Unicode mode: the last line comes with `isend` true; a final line break gives no extra empty
///   line. Lines end at CR, LF or CR LF.
/// The caller's loop is therefore: line = ReadLine(isend); use the line (trimmed, skipped when
/// empty); stop when isend.
///
/// The file is read in large blocks and decoded incrementally, so a file of millions of lines
/// costs a few hundred reads, not one per line.
class TTarnTextReader final
{
public:
    static constexpr qsizetype DefaultBlockSize = 1 << 20;

    explicit TTarnTextReader(const QString &AFileName);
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
    /// True when the file has no byte order mark and is read as GBK.
    bool IsAscii() const { return FIsAscii; }
    const QString &FileName() const { return FFileName; }
    /// True when reading failed after a successful Open (since that Open).
    bool HasReadError() const { return m_readError; }

    /// Size of each read; the default suits large files. Takes effect at the next Open.
    void SetBlockSize(qsizetype size) { m_blockSize = size > 0 ? size : DefaultBlockSize; }

private:
    bool Fill();
    void AppendUnicode(QByteArrayView bytes);
    QString TakeLine(qsizetype end, qsizetype next);
    QString ReadAsciiLine(bool &isend);
    QString ReadUnicodeLine(bool &isend);
    bool AtEnd();

    QString FFileName;
    bool FIsOpen = false;
    bool FIsAscii = false;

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
};
