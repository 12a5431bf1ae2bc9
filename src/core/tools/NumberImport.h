#pragma once

#include "core/templates/ImportFiles.h"
#include "core/templates/SmsNoteImport.h"

#include "core/util/MobileNoSet.h"

#include <QList>
#include <QString>
#include <QStringList>

class TWorkbookReader;

/// Finds mainland mobile numbers in an import file and appends those not yet taken to a list.
/// `taken` is the caller's de-duplication set: start it with the numbers already
/// in the list, and every number enters the list once.
class TNumberImport final
{
public:
    TNumberImport() = delete;

    /// One trimmed, non-empty line of a text file: a line of exactly eleven characters is taken
    /// when it is a mobile number; a longer line gives every number found in it; a shorter one
    /// gives nothing.
    static void AddLine(const QString &line, QStringList &list, TMobileNoSet &taken);

    /// Every new number of `fileName`, in file order: the numbers AddLine would take from its
    /// lines, found without splitting it into lines, so that memory stays bounded by
    /// `blockSize` however long a line is. A UTF-16 byte order mark makes the file UTF-16;
    /// anything else is read as bytes (GBK or UTF-8). Progress is reported in bytes per block.
    static TImportStatus ReadText(const QString &fileName, QStringList &list, TMobileNoSet &taken,
                                  const TImportProgress &progress = {}, qsizetype blockSize = kTextBlockSize);
    static constexpr qsizetype kTextBlockSize = 1 << 20;

    /// The columns of the selected sheet from the first to the last used one. A column is
    /// labelled by its spreadsheet name, followed by its first-row cell in parentheses when
    /// that cell is not empty: "B(手机号码)".
    static QList<TSheetColumn> Columns(const TWorkbookReader &reader);

    /// The first column, from the first used one on, whose second-row cell holds a mobile
    /// number; -1 when none does.
    static int FirstNumberColumn(const TWorkbookReader &reader);

    /// For each column of `cols` in order, every new number in the cells from the second row
    /// (the first row holds the titles) to the last used row. False when cancelled.
    static bool ReadSheet(const TWorkbookReader &reader, const QList<int> &cols, QStringList &list, TMobileNoSet &taken,
                          const TImportProgress &progress = {});

    /// A de-duplication set holding every entry of `list`.
    static TMobileNoSet TakenSet(const QStringList &list);
};
