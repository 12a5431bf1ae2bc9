#pragma once

#include "core/util/TarnTextReader.h"

#include <QString>
#include <QStringList>

/// How the fields of a delimited text file are separated.
enum class TTextDelimiter
{
    Auto,  ///< from the file's first non-blank line: a tab, else a comma, else a tab
    Tab,   ///< tab-separated text, as a spreadsheet's "Unicode text" export writes it
    Comma, ///< CSV, as spreadsheets and web shops write it
    None,  ///< one field per record (a list of texts, one a line)
};

/// "自动", "TAB", "逗号"; "无" for None.
QString TextDelimiterName(TTextDelimiter delimiter);

/// `field` as TDelimitedTextReader reads it back: in double quotes with every quote doubled when
/// it holds `separator`, a line break or a double quote; else unchanged.
QString QuoteDelimitedField(const QString &field, QChar separator);
/// `fields` quoted as needed and joined by `separator`: one record of a delimited text file.
QString JoinDelimitedFields(const QStringList &fields, QChar separator);

/// Reads the records of a delimited text file over TTarnTextReader, so it reads every encoding
/// the line reader does. Every separator follows the same quote rule, the one spreadsheets
/// write and read:
/// - a field that starts with a double quote (blanks before it allowed) runs to the matching
///   quote: it may hold the separator and line breaks (they come back as LF), and "" inside it
///   is one quote; text after the closing quote is kept;
/// - any other field runs to the next separator; a quote inside it is text;
/// - a record has as many fields as it has separators plus one: empty fields stay, and missing
///   trailing fields are the caller's to treat as empty. Fields are not trimmed.
///
/// A file that breaks these rules is not guessed at: a quote that is never closed, a record
/// longer than MaxRecordLength characters or a read error stops the reader, and Error() names
/// the line and the problem ("第3行：…"). Memory stays bounded by the block size of the line
/// reader and MaxRecordLength, however long a line is.
class TDelimitedTextReader final
{
public:
    /// The longest record read: far beyond any customer row or text, far below what memory allows.
    static constexpr qsizetype MaxRecordLength = 4 << 20;

    explicit TDelimitedTextReader(const QString &fileName, TTextEncoding encoding = TTextEncoding::Auto,
                                  TTextDelimiter delimiter = TTextDelimiter::Auto);
    Q_DISABLE_COPY_MOVE(TDelimitedTextReader)

    /// False when the file cannot be opened (see TTarnTextReader::Open).
    bool Open();
    /// The next record into `fields`; an empty list for a blank line (nothing but characters up
    /// to U+0020). False, with `fields` empty, once the file is exhausted or the reader failed
    /// (then Error() says why).
    bool ReadRecord(QStringList &fields);

    /// The separator in use: Auto until the first non-blank line settled it.
    TTextDelimiter Delimiter() const { return m_delimiter; }
    TTextEncoding Encoding() const { return m_reader.Encoding(); }
    bool EncodingDecided() const { return m_reader.EncodingDecided(); }
    /// Characters read so far, line breaks counted as one: progress against the file size.
    qint64 CharsRead() const { return m_chars; }
    /// The line (from 1) the last record returned started on.
    qint64 RecordLine() const { return m_recordLine; }
    bool HasReadError() const { return m_reader.HasReadError(); }
    /// Why reading stopped before the end: "第N行：" and the problem; empty while all is well.
    const QString &Error() const { return m_error; }

    /// "第N行：" + `problem`.
    static QString LineError(qint64 line, const QString &problem);

private:
    bool NextLine(QString &line);
    bool Split(const QString &line, QStringList &fields);
    bool Stop(qint64 line, const QString &problem);

    TTarnTextReader m_reader;
    TTextDelimiter m_delimiter;
    bool m_isend = false;
    qint64 m_chars = 0;
    qint64 m_line = 0;       // lines read so far
    qint64 m_recordLine = 0; // the line the current record started on
    QString m_error;
};
