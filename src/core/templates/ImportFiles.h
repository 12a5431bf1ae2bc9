#pragma once

#include "core/office/WorkbookReader.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// How reading an import file ended.
enum class TImportStatus
{
    Ok,
    CannotOpen, ///< missing, unreadable or shorter than two bytes
    ReadError,  ///< the file broke off while it was read
    Malformed,  ///< a line of the file cannot be read as it stands (a quote never closed, …)
    Cancelled,  ///< the progress callback asked to stop
};

/// Progress of an import: `done` of `total` (bytes or cells). Return false to stop.
using TImportProgress = TWorkbookProgress;

/// What the import dialogs of templates and of mobile numbers share: reading a text file line
/// by line with progress, opening a workbook on its first sheet, and naming sheet columns.
/// Every function runs without a user interface, so the dialogs can call it off their thread.
class TImportFiles final
{
public:
    TImportFiles() = delete;

    /// The spreadsheet name of 0-based column `col`: A … Z, AA … AZ, BA …, up to XFD.
    /// Empty for a negative index.
    static QString ColumnName(int col);

    /// Reads `fileName` with TTarnTextReader (byte order mark, else GBK) and hands every line,
    /// trimmed and when not empty, to `onLine`. Progress is reported against the file size.
    static TImportStatus ReadLines(const QString &fileName, const std::function<void(const QString &line)> &onLine,
                                   const TImportProgress &progress = {});

    /// A workbook opened and read up to its first sheet.
    struct TBook
    {
        std::shared_ptr<TWorkbookReader> reader; ///< null when the file could not be read
        QStringList sheetNames;                  ///< empty when the workbook has no sheet
        QString error;                           ///< why `reader` is null or no sheet is selected
    };
    /// Opens a .xls or .xlsx file (told apart by content, not name) and selects its first sheet.
    static TBook OpenBook(const QString &fileName, const TImportProgress &progress = {});
};
