#include "core/util/DelimitedTextReader.h"

#include "core/util/Texts.h"

#include <algorithm>

namespace {

bool IsBlankLine(QStringView line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() <= 32; });
}

QChar SeparatorOf(TTextDelimiter delimiter)
{
    switch (delimiter) {
    case TTextDelimiter::Comma:
        return QChar(u',');
    case TTextDelimiter::Tab:
        return QChar(u'\t');
    case TTextDelimiter::Auto:
    case TTextDelimiter::None:
        break;
    }
    return QChar(); // never found in a line: one field per record
}

} // namespace

QString TextDelimiterName(TTextDelimiter delimiter)
{
    switch (delimiter) {
    case TTextDelimiter::Auto:
        return S(CommonTexts::Auto);
    case TTextDelimiter::Tab:
        return QStringLiteral("TAB");
    case TTextDelimiter::Comma:
        return QStringLiteral("逗号");
    case TTextDelimiter::None:
        return QStringLiteral("无");
    }
    return {};
}

QString QuoteDelimitedField(const QString &field, QChar separator)
{
    const bool plain = std::none_of(field.cbegin(), field.cend(), [separator](QChar c) {
        return c == separator || c == u'"' || c == u'\n' || c == u'\r';
    });
    if (plain)
        return field;
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString JoinDelimitedFields(const QStringList &fields, QChar separator)
{
    QString record;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            record += separator;
        record += QuoteDelimitedField(fields.at(i), separator);
    }
    return record;
}

QString TDelimitedTextReader::LineError(qint64 line, const QString &problem)
{
    return S(CommonTexts::LineProblem).arg(line).arg(problem);
}

TDelimitedTextReader::TDelimitedTextReader(const QString &fileName, TTextEncoding encoding, TTextDelimiter delimiter)
    : m_reader(fileName, encoding), m_delimiter(delimiter)
{
    m_reader.SetMaxLineLength(MaxRecordLength);
}

bool TDelimitedTextReader::Open()
{
    m_isend = false;
    m_chars = 0;
    m_line = 0;
    m_recordLine = 0;
    m_error.clear();
    return m_reader.Open();
}

bool TDelimitedTextReader::Stop(qint64 line, const QString &problem)
{
    m_error = LineError(line, problem);
    m_isend = true;
    return false;
}

// The next line; false once the file is exhausted or unreadable (then with m_error). An empty
// line that comes with the end flag holds nothing: GBK mode hands one out after the last line,
// and so does a file whose encoding was settled while its last line was read.
bool TDelimitedTextReader::NextLine(QString &line)
{
    if (m_isend || !m_reader.IsOpen()) {
        line.clear();
        return false;
    }
    line = m_reader.ReadLine(m_isend);
    if (m_reader.LineTooLong())
        return Stop(m_line + 1, S(CommonTexts::LineTooLong).arg(MaxRecordLength));
    if (m_reader.HasReadError())
        return Stop(m_line + 1, S(CommonTexts::LineUnreadable));
    if (m_isend && line.isEmpty())
        return false;
    ++m_line;
    m_chars += line.size() + 1;
    return true;
}

bool TDelimitedTextReader::ReadRecord(QStringList &fields)
{
    fields.clear();
    QString line;
    if (!NextLine(line))
        return false;
    m_recordLine = m_line;
    if (IsBlankLine(line))
        return true;
    if (m_delimiter == TTextDelimiter::Auto) {
        m_delimiter = line.contains(QChar(9))   ? TTextDelimiter::Tab
                      : line.contains(QChar(44)) ? TTextDelimiter::Comma
                                                 : TTextDelimiter::Tab;
    }
    if (!Split(line, fields)) {
        fields.clear();
        return false;
    }
    return true;
}

bool TDelimitedTextReader::Split(const QString &first, QStringList &fields)
{
    const QChar separator = SeparatorOf(m_delimiter);
    // Most lines hold no quote at all: split them in one go.
    if (!first.contains(u'"')) {
        if (separator.isNull())
            fields << first;
        else
            fields = first.split(separator);
        return true;
    }
    QString line = first;
    QString field;
    bool quoted = false;
    qint64 quoteLine = 0;
    qsizetype length = 0;
    for (;;) {
        const qsizetype size = line.size();
        length += size + 1;
        if (length > MaxRecordLength)
            return Stop(m_recordLine, S(CommonTexts::LineTooLong).arg(MaxRecordLength));
        qsizetype i = 0;
        while (i < size) {
            const QChar c = line.at(i);
            if (quoted) {
                // Everything up to the next quote belongs to the field.
                qsizetype next = line.indexOf(u'"', i);
                if (next < 0)
                    next = size;
                field += QStringView(line).mid(i, next - i);
                i = next;
                if (i >= size)
                    break;
                if (i + 1 < size && line.at(i + 1) == u'"') {
                    field += u'"';
                    i += 2;
                } else {
                    quoted = false;
                    ++i;
                }
            } else if (c == separator && !separator.isNull()) {
                fields << field;
                field.clear();
                ++i;
            } else if (c == u'"' && IsBlankLine(field)) {
                // Blanks before the opening quote are layout, not data.
                field.clear();
                quoted = true;
                quoteLine = m_line;
                ++i;
            } else {
                field += c;
                ++i;
            }
        }
        if (!quoted)
            break;
        // A line break inside quotes is part of the field: the record goes on with the next
        // line. A file that ends first has a quote that was never closed.
        if (!NextLine(line)) {
            if (m_error.isEmpty())
                Stop(quoteLine, S(CommonTexts::QuoteNotClosed));
            return false;
        }
        field += u'\n';
    }
    fields << field;
    return true;
}
