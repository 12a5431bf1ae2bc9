/*
 * Shared steps of the import dialogs: choosing a file, showing it (for a workbook also listing its
 * sheets through TSheetColumnsPicker), and running the read as a TJob. The read's result goes
 * through shared_ptr state that both job callbacks hold, because they outlive the Start call. Only
 * a read that completes and is not cancelled reaches `finished`, and the problems of a text import
 * are reported in the completion callback.
 */
#include "gui/widgets/ImportReading.h"

#include "gui/widgets/Job.h"
#include "gui/widgets/SheetColumnsPicker.h"

#include "gui/widgets/FileChooser.h"
#include "gui/widgets/MessageService.h"
#include "core/office/WorkbookReader.h"
#include "core/util/Texts.h"

#include <QLineEdit>

#include <memory>

void ChooseImportFile(QWidget *dialog, QLineEdit *file, bool excel, TSheetColumnsPicker &sheets,
                      const TJob &job)
{
    // No new file can be chosen while an import job runs.
    if (job.IsRunning())
        return;
    TFileChooser::Request request;
    // The template import and the number import share this chooser but keep their own folders.
    request.key = QString::fromLatin1(dialog->metaObject()->className());
    request.caption = QStringLiteral("选择导入文件...");
    request.filter = excel ? S(CommonTexts::ExcelFiles) : S(CommonTexts::TextFiles);
    const QString fileName = TFileChooser::Instance().OpenFileName(dialog, request);
    if (!fileName.isEmpty())
        ShowImportFile(file, excel, sheets, fileName);
}

void ShowImportFile(QLineEdit *file, bool excel, TSheetColumnsPicker &sheets, const QString &fileName)
{
    file->setText(fileName);
    if (!excel)
        return;
    // When the workbook's sheets cannot be listed the file box is cleared, so an unreadable
    // workbook is never left chosen.
    sheets.Open(fileName, [file](bool listed) {
        if (!listed)
            file->clear();
    });
}

void StartTextImport(TJob &job, const QString &label,
                     std::function<TImportStatus(const TImportProgress &progress, QString &problem)> read,
                     std::function<void()> finished)
{
    // Starts as Ok and is overwritten by the read's own status.
    auto status = std::make_shared<TImportStatus>(TImportStatus::Ok);
    auto problem = std::make_shared<QString>();
    job.Start(
        label,
        [status, problem, read = std::move(read)](const TImportProgress &progress) {
            *status = read(progress, *problem);
        },
        [status, problem, finished = std::move(finished)](bool cancelled) {
            // A cancel, by the job or reported by the read, ends silently.
            if (cancelled || *status == TImportStatus::Cancelled)
                return;
            if (*status == TImportStatus::Malformed) {
                MsgWarn(*problem + S(CommonTexts::NothingImported));
                return;
            }
            if (*status != TImportStatus::Ok) {
                // Any status other than Ok, Malformed or Cancelled is reported as a file that
                // cannot be opened.
                MsgWarn(S(CommonTexts::CannotOpenFile));
                return;
            }
            finished();
        });
}

void StartSheetImport(TJob &job, const TSheetColumnsPicker &sheets, const QString &label, TSheetRead read,
                      std::function<void()> finished)
{
    const QList<int> cols = sheets.CheckedColumns();
    const std::shared_ptr<const TWorkbookReader> reader = sheets.Reader();
    // At least one checked column and an open reader are needed before a job starts.
    if (cols.isEmpty() || !reader) {
        MsgWarn(QStringLiteral("请选择要导入的列！"));
        return;
    }
    // Set by the read; a read that returns false skips `finished` without a message here.
    auto complete = std::make_shared<bool>(false);
    job.Start(
        label,
        [complete, reader, cols, read = std::move(read)](const TImportProgress &progress) {
            *complete = read(*reader, cols, progress);
        },
        [complete, finished = std::move(finished)](bool cancelled) {
            if (!cancelled && *complete)
                finished();
        });
}
