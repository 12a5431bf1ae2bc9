#pragma once

#include "WorkbookReader.h"

#include <QStringList>

#include <memory>

class TBiffScanner;

/// Reader of Excel 97-2003 workbooks (".xls", BIFF in an OLE2 container) over FreeXL.
class TXlsReader final : public TWorkbookReader
{
public:
    /// Null with `error` set when the file cannot be opened as an .xls workbook.
    static std::unique_ptr<TWorkbookReader> Open(const QString &path, QString &error);
    ~TXlsReader() override;

    int SheetCount() const override { return static_cast<int>(m_names.size()); }
    QString SheetName(int index) const override { return m_names.value(index); }

protected:
    bool LoadSheet(int index, const TWorkbookProgress &progress) override;

private:
    TXlsReader() = default;

    const void *m_handle = nullptr;
    std::unique_ptr<TBiffScanner> m_biff;
    QStringList m_names;
};
