#pragma once

#include <QDialog>

#include <memory>

class QTreeWidget;
class TDataModule1;
namespace Ui {
class DlgChooseType;
}

/// "移动到分组": the signed-in user's group tree, from which the user picks the group that the
/// selected customers move to. OK is possible only with a group chosen; a double click on a
/// group chooses it and closes the dialog.
class TDlgChooseType final : public QDialog
{
    Q_DISABLE_COPY_MOVE(TDlgChooseType)

public:
    explicit TDlgChooseType(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgChooseType() override;

    /// Loads the groups afresh and marks `currentId` (the group listed on the page, 0 for none).
    void LoadTypes(qint64 currentId);
    /// The chosen group's id, 0 for none.
    qint64 TypeId() const;

private:
    TDataModule1 &m_dm;
    std::unique_ptr<Ui::DlgChooseType> m_ui;
    QTreeWidget *m_tree;
};
