#include "core/office/XlsxWriter.h"

#include "core/office/OfficeTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <xlsxwriter.h>

#include <cstdio>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

namespace {

constexpr qsizetype kMaxSheetName = 31;
constexpr qsizetype kMaxCellText = 32767;

// Cuts `s` to at most `n` UTF-16 units without splitting a surrogate pair.
QString Cut(const QString &s, qsizetype n)
{
    if (s.size() <= n)
        return s;
    if (n > 0 && s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

// UTF-16 to UTF-8 into a reused buffer: the export writes millions of cells, and a fresh
// QByteArray per cell would dominate its time. Lone surrogates become U+FFFD.
void ToUtf8(const QString &text, std::string &out)
{
    out.clear();
    const qsizetype n = text.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The package format reads "_xHHHH_" as an escaped character; a text that holds such a
// sequence literally gets its "_" escaped ("_x005F_"), as the suites write it.
const QString &EscapeLiteral(const QString &text, QString &scratch)
{
    static const QRegularExpression pattern(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    if (!text.contains(u"_x") || !pattern.match(text).hasMatch())
        return text;
    scratch = text;
    scratch.replace(pattern, QStringLiteral("_x005F_"));
    return scratch;
}

} // namespace

TXlsxWriter::~TXlsxWriter()
{
    Discard();
}

bool TXlsxWriter::Open(const QString &path)
{
    Discard();
    m_error.clear();
    const QFileInfo info(path);
    // The temporary file becomes the workbook, so it is created with the mode the user's other
    // files get (0666 less the umask), not a temporary file's private 0600; a workbook that
    // replaces another keeps that one's mode, as text exports do.
    for (int attempt = 0; attempt < 16 && m_tempPath.isEmpty(); ++attempt) {
        QFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' +
                   QString::number(QRandomGenerator::global()->generate(), 36));
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            m_tempPath = temp.fileName();
        else if (temp.exists())
            continue;
        break;
    }
    if (m_tempPath.isEmpty()) {
        m_error = TOfficeTexts::CannotWrite();
        return false;
    }
    if (info.exists())
        QFile::setPermissions(m_tempPath, QFile::permissions(info.absoluteFilePath()));

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray native = QFile::encodeName(m_tempPath);
    m_book = workbook_new_opt(native.constData(), &options);
    if (m_book == nullptr) {
        QFile::remove(m_tempPath);
        m_error = TOfficeTexts::CannotWrite();
        return false;
    }
    m_path = info.absoluteFilePath();
    return true;
}

QString TXlsxWriter::SheetNameFor(const QString &wanted, const QStringList &taken)
{
    QString base = wanted;
    for (QChar &c : base) {
        if (QStringView(u"[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    }
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Sheet") + QString::number(taken.size() + 1);
    const auto clash = [&taken](const QString &name) {
        // The suites keep "History" for themselves.
        return taken.contains(name, Qt::CaseInsensitive) || name.compare(u"History", Qt::CaseInsensitive) == 0;
    };
    QString name = Cut(base, kMaxSheetName);
    for (int n = 2; clash(name); ++n) {
        const QString tail = QStringLiteral("(%1)").arg(n);
        name = Cut(base, kMaxSheetName - tail.size()) + tail;
    }
    return name;
}

QString TXlsxWriter::AddSheet(const QString &name)
{
    if (m_book == nullptr) {
        m_error = TOfficeTexts::CannotWrite();
        return {};
    }
    const QString used = SheetNameFor(name, m_names);
    ToUtf8(used, m_utf8);
    lxw_worksheet *sheet = workbook_add_worksheet(m_book, m_utf8.c_str());
    if (sheet == nullptr) {
        m_error = TOfficeTexts::CannotWrite();
        return {};
    }
#if defined(__GLIBC__)
    // In constant-memory mode the library writes every cell to this file with several stdio
    // calls, each of which takes the stream's lock; only this thread ever writes to it.
    if (sheet->optimize_tmpfile != nullptr)
        __fsetlocking(sheet->optimize_tmpfile, FSETLOCKING_BYCALLER);
#endif
    m_sheet = sheet;
    m_names.append(used);
    m_lastRow = 0;
    return used;
}

bool TXlsxWriter::StartCell(int row, int col)
{
    if (m_sheet == nullptr || row < 0 || col < 0 || row >= LXW_ROW_MAX || col >= LXW_COL_MAX) {
        m_error = TOfficeTexts::CannotWrite();
        return false;
    }
    // In constant-memory mode a row before the current one is gone to disk already.
    if (row < m_lastRow) {
        m_error = TOfficeTexts::RowOrder();
        return false;
    }
    m_lastRow = row;
    return true;
}

bool TXlsxWriter::WriteNumber(int row, int col, double value)
{
    if (!StartCell(row, col))
        return false;
    if (worksheet_write_number(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value, nullptr) !=
        LXW_NO_ERROR) {
        m_error = TOfficeTexts::CannotWrite();
        return false;
    }
    return true;
}

bool TXlsxWriter::WriteText(int row, int col, const QString &text)
{
    if (!StartCell(row, col))
        return false;
    if (text.isEmpty())
        return true;
    QString scratch;
    ToUtf8(EscapeLiteral(Cut(text, kMaxCellText), scratch), m_utf8);
    if (worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), m_utf8.c_str(),
                               nullptr)
        != LXW_NO_ERROR) {
        m_error = TOfficeTexts::CannotWrite();
        return false;
    }
    return true;
}

bool TXlsxWriter::Close()
{
    if (m_book == nullptr) {
        m_error = TOfficeTexts::CannotWrite();
        return false;
    }
    // A workbook needs at least one sheet to open in the suites.
    if (m_names.isEmpty())
        AddSheet();
    const lxw_error rc = workbook_close(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    m_names.clear();
    const QByteArray from = QFile::encodeName(m_tempPath);
    const QByteArray to = QFile::encodeName(m_path);
    // rename() replaces the target in one step, so readers never see a partial file.
    if (rc != LXW_NO_ERROR || std::rename(from.constData(), to.constData()) != 0) {
        QFile::remove(m_tempPath);
        m_tempPath.clear();
        m_error = TOfficeTexts::CannotWrite();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void TXlsxWriter::Discard()
{
    if (m_book != nullptr)
        lxw_workbook_free(m_book);
    m_book = nullptr;
    m_sheet = nullptr;
    m_names.clear();
    if (!m_tempPath.isEmpty())
        QFile::remove(m_tempPath);
    m_tempPath.clear();
}
