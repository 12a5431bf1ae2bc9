#pragma once

#include "gui/widgets/Pickers.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class TJob;
class TSheetColumnsPicker;
namespace Ui {
class DlgImportMobileNumber;
}

/// Adds the mobile numbers found in a text file or in columns of an Excel sheet to a list of
/// numbers, each number once. The sending page ("加载文件") and the lucky draw ("导入号码")
/// hand in their current numbers and take the whole list back. Files are read off the
/// user-interface thread; problems keep the dialog open. One instance serves the program's
/// life: the source, file, sheet and columns stay between uses.
class TDlgImportMobileNumber final : public QDialog, public INumberImporter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgImportMobileNumber)

public:
    explicit TDlgImportMobileNumber(QWidget *parent = nullptr);
    ~TDlgImportMobileNumber() override;

    /// Shows the dialog over `numbers` (one number per entry); true with `numbers` replaced by
    /// the previous numbers followed by the new ones when the user closed it with OK. A `file`
    /// (dropped by the user) is chosen first, as a text file or a workbook by its suffix.
    bool ImportNumbers(QStringList &numbers, const QString &file = QString()) override;
    /// Chooses `file` as the button would, switching the source to match its suffix.
    void SelectFile(const QString &file);

    /// The list the dialog adds to: the caller's numbers, then the new ones after OK.
    const QStringList &ListNumber() const { return m_list; }
    void SetListNumber(const QStringList &numbers) { m_list = numbers; }

public slots:
    void accept() override;

private:
    void SourceChanged();
    void ChooseFile();
    void ApplyColumnChoice();
    bool IsExcel() const;
    void ReadFinished(const QStringList &list);

    std::unique_ptr<Ui::DlgImportMobileNumber> m_ui;
    TJob *m_job;
    TSheetColumnsPicker *m_sheets;
    QStringList m_list;
};
