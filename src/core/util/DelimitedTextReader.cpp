#include "core/util/DelimitedTextReader.h"

#include "core/util/Texts.h"

#include <algorithm>
#include <utility>

namespace {

bool IsBlankLine(const QString &line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() <= 32; });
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
    }
    return {};
}

TDelimitedTextReader::TDelimitedTextReader(const QString &fileName, TTextEncoding encoding, TTextDelimiter delimiter)
    : m_reader(fileName, encoding), m_delimiter(delimiter)
{
}

bool TDelimitedTextReader::Open()
{
    m_isend = false;
    m_chars = 0;
    return m_reader.Open();
}

// The next line; false once the file is exhausted. An empty line that comes with the end flag
// holds nothing: GBK mode hands one out after the last line, and so does a file whose encoding
// was settled while its last line was read.
bool TDelimitedTextReader::NextLine(QString &line)
{
    if (m_isend || !m_reader.IsOpen()) {
        line.clear();
        return false;
    }
    line = m_reader.ReadLine(m_isend);
    if (m_isend && line.isEmpty())
        return false;
    m_chars += line.size() + 1;
    return true;
}

bool TDelimitedTextReader::ReadRecord(QStringList &fields)
{
    fields.clear();
    QString line;
    if (!NextLine(line))
        return false;
    if (IsBlankLine(line))
        return true;
    if (m_delimiter == TTextDelimiter::Auto) {
        m_delimiter = line.contains(QChar(9))   ? TTextDelimiter::Tab
                      : line.contains(QChar(44)) ? TTextDelimiter::Comma
                                                 : TTextDelimiter::Tab;
    }
    if (m_delimiter == TTextDelimiter::Tab)
        fields = line.split(QChar(9));
    else
        SplitCsv(std::move(line), fields);
    return true;
}

void TDelimitedTextReader::SplitCsv(QString line, QStringList &fields)
{
    QString field;
    bool quoted = false;
    for (;;) {
        const qsizetype size = line.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = line.at(i);
            if (quoted) {
                if (c != u'"') {
                    field += c;
                } else if (i + 1 < size && line.at(i + 1) == u'"') {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (c == u',') {
                fields << field;
                field.clear();
            } else if (c == u'"' && IsBlankLine(field)) {
                // Blanks before the opening quote are layout, not data.
                field.clear();
                quoted = true;
            } else {
                field += c;
            }
        }
        // A line break inside quotes is part of the field: the record goes on with the next line.
        if (!quoted || !NextLine(line))
            break;
        field += u'\n';
    }
    fields << field;
}
