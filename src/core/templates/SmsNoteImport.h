#pragma once

#include "core/templates/ImportFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

class TWorkbookReader;

/// A column of a sheet as the import dialogs list it.
struct TSheetColumn final
{
    int col = 0;   ///< 0-based index in the sheet
    QString label; ///< what the list shows
};

/// Turns an import file into template texts: one per non-blank record of a text file, or one
/// per non-blank cell of the chosen columns of a sheet. Texts are trimmed.
class TSmsNoteImport final
{
public:
    TSmsNoteImport() = delete;

    /// Every non-blank record of `fileName`, trimmed, in file order, appended to `notes`. A record
    /// is a line, or several when it starts with a double quote, as a spreadsheet writes a cell
    /// that holds line breaks or quotes (TDelimitedTextReader with no separator). A file with a
    /// quote never closed, or an unreadable line, adds nothing: Malformed, with `error` naming
    /// the line.
    static TImportStatus ReadText(const QString &fileName, QStringList &notes, const TImportProgress &progress = {},
                                  QString *error = nullptr);

    /// The columns of the selected sheet from the first to the last used one, each labelled
    /// by its spreadsheet name (A, B, …, AA, …).
    static QList<TSheetColumn> Columns(const TWorkbookReader &reader);

    /// For each column of `cols` in the given order, the non-blank cells from row `firstRow`
    /// down to the sheet's last used row, trimmed, appended to `notes`. False when cancelled.
    static bool ReadSheet(const TWorkbookReader &reader, const QList<int> &cols, int firstRow, QStringList &notes,
                          const TImportProgress &progress = {});
};
