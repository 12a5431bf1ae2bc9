#pragma once

// Import files made on the fly for the template and number import tests: small workbooks
// written with the project's own .xlsx writer, and text files of exact bytes.

#include "core/office/XlsxWriter.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

struct TTestSheet
{
    QString name;
    QList<QStringList> rows; ///< row 0 first; an empty text leaves the cell out
    int firstCol = 0;        ///< column of each row's first entry
};

inline bool WriteBook(const QString &path, const QList<TTestSheet> &sheets)
{
    TXlsxWriter writer;
    if (!writer.Open(path))
        return false;
    for (const TTestSheet &sheet : sheets) {
        if (writer.AddSheet(sheet.name).isEmpty())
            return false;
        for (int r = 0; r < sheet.rows.size(); ++r) {
            for (int c = 0; c < sheet.rows[r].size(); ++c) {
                if (!writer.WriteText(r, sheet.firstCol + c, sheet.rows[r][c]))
                    return false;
            }
        }
    }
    return writer.Close();
}

inline bool WriteBook(const QString &path, const QList<QStringList> &rows, int firstCol = 0)
{
    return WriteBook(path, {TTestSheet{QStringLiteral("Sheet1"), rows, firstCol}});
}

inline bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

/// Text as UTF-8 with its byte order mark, as the reader then takes it for Unicode.
inline QByteArray Utf8Bom(const QString &text)
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

/// Bytes that are no text at all: every byte value, NULs included, in a fixed scramble.
inline QByteArray BinaryBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 151 + 7) % 256);
    return bytes;
}

/// A file of the shared office fixtures (made by real spreadsheet tools).
inline QString OfficeFixture(const char *name)
{
    return QStringLiteral(TELVORO_FIXTURES_DIR "/office/") + QString::fromLatin1(name);
}
