#pragma once

#include "core/customers/CustomerImport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>

#include <memory>

class QProgressDialog;
class QPushButton;
class TJob;
class TDataModule1;
class TWorkbookReader;
namespace Ui {
class DlgImportCustomer;
}

/// "导入客户资料...": imports customers from a standard workbook, a standard tab- or
/// comma-separated text file (encoding and separator found in the file, or chosen) or any workbook whose columns the user assigns to the fields, into group TypeId. Files
/// are opened and read on a worker with a progress dialog; the rows are then stored in one
/// transaction in chunks, so the window stays alive. Accepted when the import succeeded.
class TDlgImportCustomer final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgImportCustomer)

public:
    explicit TDlgImportCustomer(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgImportCustomer() override;

    /// The group to import into, set before showing.
    qint64 TypeId = 0;

    /// Starts over in the custom source with no file (each showing does this).
    void Reset();
    /// Opens `path` as if chosen with "..." (tests and the file chooser).
    void SelectFile(const QString &path);
    /// A file (dropped on the customer page) to open as soon as the dialog shows: a text file
    /// in the standard text source, a workbook in the custom one. Empty: none.
    void PresetFile(const QString &path) { m_presetFile = path; }

public slots:
    void btnSelectFileClick();
    void btnOKClick();

    /// Refused while a file is read or rows are stored.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    /// Lets go of the workbook and the read rows: the dialog lives for the whole run.
    void hideEvent(QHideEvent *event) override;

private:
    TCustomerImportSource Source() const;
    void SourceChanged();
    void OpenExcelFile();
    void OpenTextFile();
    void SheetChanged();
    void ResetExcelColumns();
    void BuildPreviewColumns();
    void ClearPreview();
    void RefreshPreview();
    void MappingChanged(int row);
    void SetLines(int lastRow);
    void FileFailed(const QString &message);
    /// The fields to import with their columns; false (message shown) when the set-up is wrong.
    bool ImportFields(QList<TImportField> &fields);
    TTextImportOptions TextOptions() const;
    void ShowDetected(const TTextPreview &preview);
    void SetBusy(bool busy);

    TDataModule1 &m_dm;
    QString m_presetFile;
    int FStartRow = 1;
    QList<TImportFieldDef> m_defs;
    QStringList m_keys;    // column letters of the selected sheet
    QStringList m_mapping; // per row of m_defs: its column letter or empty
    // Shared with a read running on the pool, which may outlive the dialog.
    std::shared_ptr<TWorkbookReader> m_book;

    QList<TImportField> m_fields;
    QElapsedTimer m_started;

    std::unique_ptr<Ui::DlgImportCustomer> m_ui;
    QPushButton *m_btnOK = nullptr;
    QPushButton *m_btnCancel = nullptr;
    bool m_busy = false;
    TJob *m_job;
};
