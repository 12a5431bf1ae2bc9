#pragma once

#include "core/util/TarnTextReader.h"

#include <QString>
#include <QStringList>

/// How the fields of a delimited text file are separated.
enum class TTextDelimiter
{
    Auto,  ///< from the file's first non-blank line: a tab, else a comma, else a tab
    Tab,   ///< split at every tab, no quoting (the tab-separated text layout)
    Comma, ///< CSV: fields in double quotes may hold commas, quotes (doubled) and line breaks
};

/// "自动", "TAB", "逗号".
QString TextDelimiterName(TTextDelimiter delimiter);

/// Reads the records of a tab-separated or comma-separated (CSV, as Excel and web shops write
/// it) text file over TTarnTextReader, so it reads every encoding the line reader does.
///
/// A tab record is one line split at every tab, empty fields kept. A CSV record is one line,
/// or several when a quoted field holds line breaks (they come back as LF); a field that
/// starts with a double quote (blanks before it allowed) runs to the next single quote
/// character, and "" inside it is one quote; text after the closing quote is kept. A quote that
/// is never closed takes the rest of the file. Fields are not trimmed.
class TDelimitedTextReader final
{
public:
    explicit TDelimitedTextReader(const QString &fileName, TTextEncoding encoding = TTextEncoding::Auto,
                                  TTextDelimiter delimiter = TTextDelimiter::Auto);
    Q_DISABLE_COPY_MOVE(TDelimitedTextReader)

    /// False when the file cannot be opened (see TTarnTextReader::Open).
    bool Open();
    /// The next record into `fields`; an empty list for a blank line (nothing but characters up
    /// to U+0020). False, with `fields` empty, once the file is exhausted.
    bool ReadRecord(QStringList &fields);

    /// The separator in use: Auto until the first non-blank line settled it.
    TTextDelimiter Delimiter() const { return m_delimiter; }
    TTextEncoding Encoding() const { return m_reader.Encoding(); }
    bool EncodingDecided() const { return m_reader.EncodingDecided(); }
    /// Characters read so far, line breaks counted as one: progress against the file size.
    qint64 CharsRead() const { return m_chars; }
    bool HasReadError() const { return m_reader.HasReadError(); }

private:
    bool NextLine(QString &line);
    void SplitCsv(QString line, QStringList &fields);

    TTarnTextReader m_reader;
    TTextDelimiter m_delimiter;
    bool m_isend = false;
    qint64 m_chars = 0;
};
