#pragma once

#include "core/office/BiffWorkbook.h"
#include "core/office/WorkbookReader.h"

#include <memory>

/// Reader of Excel 97-2003 workbooks (".xls": BIFF8 records in an OLE2 compound file; Excel
/// 5/95 files too). Opening reads the workbook globals; selecting a sheet reads its records
/// into the cell store.
class TXlsReader final : public TWorkbookReader
{
public:
    /// Null with `error` set when the file cannot be opened as an .xls workbook.
    static std::unique_ptr<TWorkbookReader> Open(const QString &path, QString &error);

    int SheetCount() const override { return static_cast<int>(m_book.Sheets().size()); }
    QString SheetName(int index) const override;

protected:
    bool LoadSheet(int index, const TWorkbookProgress &progress) override;

private:
    TXlsReader() = default;

    TBiffWorkbook m_book;
};
