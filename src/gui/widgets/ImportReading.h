#pragma once

#include "core/templates/ImportFiles.h"

#include <QList>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;
class TJob;
class TSheetColumnsPicker;
class TWorkbookReader;

// The file side of the import dialogs (templates, mobile numbers): choosing the file and
// reading it off the user-interface thread. What is read and what follows stay with the dialog.

/// Asks for a text (*.txt) or, when `excel`, an Excel file and shows its name in `file`; a
/// workbook's sheets and columns are then listed by `sheets`, and the name is cleared again
/// when that fails. Does nothing while `job` runs.
void ChooseImportFile(QWidget *dialog, QLineEdit *file, bool excel, TSheetColumnsPicker &sheets,
                      const TJob &job);
/// Shows `fileName` in `file` as if it had been chosen (a dropped file); a workbook's sheets
/// and columns are then listed by `sheets`.
void ShowImportFile(QLineEdit *file, bool excel, TSheetColumnsPicker &sheets, const QString &fileName);

/// Runs `read` on `job` under the progress text `label`. `finished` follows when the file was
/// read; "无法打开文件！" is shown when it could not be opened, and the problem `read` names
/// ("第3行：…") when a line of it could not be read; a cancelled read ends quietly.
void StartTextImport(TJob &job, const QString &label,
                     std::function<TImportStatus(const TImportProgress &progress, QString &problem)> read,
                     std::function<void()> finished);

using TSheetRead =
    std::function<bool(const TWorkbookReader &reader, const QList<int> &cols, const TImportProgress &progress)>;

/// Runs `read` on `job` over the ticked columns of the sheet listed by `sheets`, under the
/// progress text `label`; `finished` follows when `read` went through to the end (true).
/// Without a ticked column or a sheet it shows "请选择要导入的列！" and starts nothing.
void StartSheetImport(TJob &job, const TSheetColumnsPicker &sheets, const QString &label, TSheetRead read,
                      std::function<void()> finished);
