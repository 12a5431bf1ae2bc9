#pragma once

#include "core/customers/FieldDefinesEdit.h"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;
class QTabWidget;
class QTableView;
class TDataModule1;
class TFieldDefinesModel;
class TJob;
namespace Ui {
class DlgCustomerFieldDefines;
}

/// "字段定义...": the signed-in user's field definitions in two grids, the standard fields
/// (only whether each is shown) and the custom fields (title, switched on, shown, automatic
/// reminder). Every edit is kept; a row's change is checked when the user leaves the row (an
/// edit in another row moves there) or presses "保存(&O)";
/// a refused change is dropped with a warning. "保存(&O)" writes every accepted change of this
/// showing in one transaction; any other close leaves the definitions as they were. A custom
/// date field switched on gets its day index before the dialog closes, behind a progress
/// window (seconds on a large table), so the reminder page never waits for one.
class TDlgCustomerFieldDefines final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgCustomerFieldDefines)

public:
    explicit TDlgCustomerFieldDefines(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgCustomerFieldDefines() override;

    /// Called after the definitions were saved (the reminder page rebuilds its tabs).
    std::function<void()> OnSaved;

    /// Reads the definitions afresh; runs on every showing.
    void LoadDefines();

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Checks and takes the pending change of `row` of `grid`; false when it was refused.
    bool PostPending(TFieldDefinesModel *model, QTableView *grid, int row, bool stay);

    /// Closes the dialog as saved.
    void Saved();

    TDataModule1 &m_dm;
    TFieldDefinesEdit m_edit;
    TJob *m_job;
    std::unique_ptr<Ui::DlgCustomerFieldDefines> m_ui;
    TFieldDefinesModel *m_standard;
    TFieldDefinesModel *m_custom;
    QTabWidget *m_tabs = nullptr;
    QTableView *m_gridStandard = nullptr;
    QTableView *m_gridCustom = nullptr;
};
