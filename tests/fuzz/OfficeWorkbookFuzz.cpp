// libFuzzer targets for the workbook readers. Built three times with a different TARGET:
//   1  arbitrary bytes as a workbook file: format detection, the .xls reader, libzip;
//   2  arbitrary bytes as the OLE2 container and BIFF records of an .xls (no file, fast);
//   3  bytes split at the first two NULs into a sheet, shared strings and styles, packed
//      into a well-formed .xlsx, so the XML handlers see the input rather than a zip error.
// Every path reads the used range and the cells in it, as the imports do.

#include "core/office/BiffWorkbook.h"
#include "core/office/WorkbookReader.h"

#include <QByteArray>
#include <QFile>

#include <zip.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

[[maybe_unused]] QString TempPath()
{
    static const QString path = QStringLiteral("/tmp/telvoro-office-fuzz-%1.bin").arg(getpid());
    return path;
}

[[maybe_unused]] void ReadAll(TWorkbookReader &reader)
{
    for (int s = 0; s < reader.SheetCount() && s < 4; ++s) {
        reader.SheetName(s);
        if (!reader.SelectSheet(s))
            continue;
        // Bounded: a valid file may have a wide used range.
        for (int row = 0; row <= reader.LastRow() && row < 64; ++row) {
            for (int col = reader.FirstCol(); col >= 0 && col <= reader.LastCol() && col < reader.FirstCol() + 64; ++col) {
                reader.CellText(row, col);
                double serial = 0;
                reader.CellDateSerial(row, col, serial);
            }
        }
    }
}

[[maybe_unused]] void OpenAndRead()
{
    QString error;
    if (auto reader = OpenWorkbook(TempPath(), error))
        ReadAll(*reader);
}

[[maybe_unused]] void WriteFile(const QByteArray &bytes)
{
    QFile f(TempPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

const char kRootRels[] =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
const char kWorkbook[] =
    R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="r">)"
    R"(<sheets><sheet name="a" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char kWorkbookRels[] =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="x/styles" Target="/xl/styles.xml"/></Relationships>)";

// The text must live until zip_close(), which reads it.
[[maybe_unused]] void Add(zip_t *za, const char *name, const std::string &text)
{
    zip_source_t *src = zip_source_buffer(za, text.data(), text.size(), 0);
    if (src != nullptr && zip_file_add(za, name, src, ZIP_FL_OVERWRITE) < 0)
        zip_source_free(src);
}

[[maybe_unused]] void PackParts(const uint8_t *data, size_t size)
{
    std::string parts[3];
    int part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part < 2)
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(TempPath()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (za == nullptr)
        return;
    static const std::string rootRels = kRootRels, workbook = kWorkbook, workbookRels = kWorkbookRels;
    Add(za, "_rels/.rels", rootRels);
    Add(za, "xl/workbook.xml", workbook);
    Add(za, "xl/_rels/workbook.xml.rels", workbookRels);
    Add(za, "xl/worksheets/sheet1.xml", parts[0]);
    Add(za, "xl/sharedStrings.xml", parts[1]);
    Add(za, "xl/styles.xml", parts[2]);
    zip_close(za);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
#if TELVORO_OFFICE_FUZZ_TARGET == 1
    WriteFile(bytes);
    OpenAndRead();
#elif TELVORO_OFFICE_FUZZ_TARGET == 2
    TBiffWorkbook book;
    QString error;
    if (book.Load(bytes, error)) {
        for (int s = 0; s < static_cast<int>(book.Sheets().size()) && s < 8; ++s) {
            TCellStore cells;
            cells.SetSharedStrings(&book.Strings());
            if (book.LoadSheet(s, cells, {}, error)) {
                cells.Finish();
                for (int row = 0; row <= cells.LastRow() && row < 64; ++row)
                    for (int col = 0; col <= cells.LastCol() && col < 64; ++col)
                        cells.Text(row, col);
            }
        }
    }
#else
    PackParts(data, size);
    OpenAndRead();
#endif
    return 0;
}
