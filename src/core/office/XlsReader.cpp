#include "core/office/XlsReader.h"

#include "core/office/OfficeTexts.h"

#include <QFile>

namespace {

// The whole file is read into memory, then its workbook stream copied out of it. An Excel
// 97-2003 sheet holds at most 65,536 rows of 256 columns, far below this.
constexpr qint64 kMaxFileSize = qint64{1} << 30;

} // namespace

std::unique_ptr<TWorkbookReader> TXlsReader::Open(const QString &path, QString &error)
{
    QByteArray bytes;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = TOfficeTexts::CannotRead();
            return nullptr;
        }
        if (file.size() > kMaxFileSize) {
            error = TOfficeTexts::TooLarge();
            return nullptr;
        }
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = TOfficeTexts::CannotRead();
            return nullptr;
        }
    }
    std::unique_ptr<TXlsReader> reader(new TXlsReader);
    if (!reader->m_book.Load(bytes, error))
        return nullptr;
    reader->m_cells.SetSharedStrings(&reader->m_book.Strings());
    return reader;
}

QString TXlsReader::SheetName(int index) const
{
    const auto &sheets = m_book.Sheets();
    return index >= 0 && static_cast<std::size_t>(index) < sheets.size() ? sheets[static_cast<std::size_t>(index)].name
                                                                         : QString();
}

bool TXlsReader::LoadSheet(int index, const TWorkbookProgress &progress)
{
    return m_book.LoadSheet(index, m_cells, progress, m_error);
}
