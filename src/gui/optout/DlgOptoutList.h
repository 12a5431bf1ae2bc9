#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class INumberImporter;
class TDataModule1;
class TOptoutStore;
class TSqlChunkModel;
namespace Ui {
class DlgOptoutList;
}

/// The unsubscribe list (退订名单) of the signed-in account: view and search it, add numbers
/// by hand, remove the selected ones, import numbers from a file by the number import's rules,
/// export the list. Every send leaves the listed numbers out.
class TDlgOptoutList final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgOptoutList)

public:
    /// `importer` (the number import dialog) fills "导入" from a file the user picks; without
    /// it the button does nothing.
    explicit TDlgOptoutList(TDataModule1 &dm, INumberImporter *importer = nullptr, QWidget *parent = nullptr);
    ~TDlgOptoutList() override;

    /// Reads the list of the signed-in account again (with the current search).
    void Load();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void btnAddClick();
    void btnRemoveClick();
    void btnImportClick();
    /// The number import, opened with `file` when it is not empty.
    void ImportNumbers(const QString &file);
    void btnExportClick();
    /// The numbers of the selected rows; every number of the search when all rows are selected.
    QStringList SelectedNumbers();
    /// Reports a failed write and reloads.
    void Stored(const TOptoutStore &store, int count, const QString &done);

    TDataModule1 &m_dm;
    INumberImporter *m_importer;
    std::unique_ptr<Ui::DlgOptoutList> ui;
    TSqlChunkModel *m_model = nullptr;
};
