#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class TJob;
class TSheetColumnsPicker;
namespace Ui {
class DlgImportSmsNote;
}

/// Reads templates for the library from a text file (one per line) or from ticked columns of
/// an Excel sheet (one per cell). Files are read off the user-interface thread; problems keep
/// the dialog open so that another file or column can be chosen. Created for one import.
class TDlgImportSmsNote final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgImportSmsNote)

public:
    explicit TDlgImportSmsNote(QWidget *parent = nullptr);
    ~TDlgImportSmsNote() override;

    /// The texts read, in order; filled when the dialog closes with OK.
    const QStringList &ListSmsNote() const { return m_list; }
    /// The sheet row data starts at: 1 when the first row holds column titles, else 0.
    int FirstRow() const;
    /// Chooses `file` as the button would, switching the source to match its suffix.
    void SelectFile(const QString &file);

public slots:
    void accept() override;

private:
    void SourceChanged();
    void ChooseFile();
    bool IsExcel() const;
    void ReadFinished(const QStringList &notes);

    std::unique_ptr<Ui::DlgImportSmsNote> m_ui;
    TJob *m_job;
    TSheetColumnsPicker *m_sheets;
    QStringList m_list;
};
