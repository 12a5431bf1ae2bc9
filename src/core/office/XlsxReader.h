#pragma once

#include "core/office/WorkbookReader.h"

#include <string>
#include <vector>

struct zip;

/// Reader of Office Open XML workbooks (".xlsx") on libzip and expat. Opening reads the
/// workbook's sheet list, styles and shared strings; selecting a sheet streams its XML once
/// into the cell store, never building a document tree. Part names are found through the
/// package relationships, whether their targets are relative or absolute.
class TXlsxReader final : public TWorkbookReader
{
public:
    /// Null with `error` set when the file is not a readable .xlsx workbook.
    static std::unique_ptr<TWorkbookReader> Open(const QString &path, QString &error,
                                                 const TWorkbookProgress &progress = {});
    ~TXlsxReader() override;

    int SheetCount() const override { return static_cast<int>(m_sheets.size()); }
    QString SheetName(int index) const override;

protected:
    bool LoadSheet(int index, const TWorkbookProgress &progress) override;

private:
    struct TSheet
    {
        QString name;
        std::string part; // path of the sheet's XML inside the package; empty when unknown
    };

    TXlsxReader() = default;
    bool ReadPackage(const TWorkbookProgress &progress, QString &error);

    zip *m_zip = nullptr;
    std::vector<TSheet> m_sheets;
    std::vector<TDateKind> m_styleKinds; // by cell style index
    std::vector<std::string> m_styleCodes; // number format code by cell style index
    TSharedStrings m_shared;
    bool m_date1904 = false;
};
