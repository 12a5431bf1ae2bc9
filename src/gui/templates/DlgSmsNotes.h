#pragma once

#include "core/templates/SmsNoteStore.h"

#include "gui/widgets/Pickers.h"

#include <QDialog>

#include <memory>

class QTreeWidgetItem;
class TDataModule1;
class TDlgSmsNote;
class TSmsNoteListModel;
namespace Ui {
class DlgSmsNotes;
}

/// The template library ("短信用语"): groups on the left, the templates of the selected group
/// on the right. The tree always holds two top nodes: the sent group, listing every distinct
/// text the signed-in account already sent, and "用语分组", whose children are the user's groups. Opened from the
/// main window to manage the library, and from the sending pages to pick a template.
class TDlgSmsNotes final : public QDialog, public ITemplatePicker
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgSmsNotes)

public:
    explicit TDlgSmsNotes(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgSmsNotes() override;

    /// Pick mode: shows "选择", and a double click on a template picks it.
    bool ShowSelected() const { return m_showSelected; }
    void SetShowSelected(bool show);
    /// The picked text; valid after the dialog closed with OK.
    QString SelectedNote() const { return m_selectedNote; }

    /// For the sending pages' "插入短语": shows the dialog in pick mode; true with `note` set to
    /// the chosen template when the user picked one (the page then replaces its text with it).
    bool PickNote(QString &note) override;
    /// For the main window's "短信用语": shows the dialog to manage the library.
    void Manage();

    // The actions behind the buttons, the tree's pop-up menu and the double clicks.
    void AddType();
    void EditType();
    void DeleteType();
    void AddNote();
    void EditNote();
    void DeleteNote();
    void SelectNote();
    /// The template import into the current group; `file` (dropped on the library) is chosen
    /// in it first.
    void ImportNotes(const QString &file = QString());

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class TNodeKind
    {
        Sent,
        Groups,
        Group
    };

    void LoadTypes();
    void NodeSelected(QTreeWidgetItem *item);
    /// Lists the templates of `item` again and moves to row `row` (clamped; -1: the last row).
    void ReloadNotes(int row);
    void UpdateButtons();
    void NoteChanged();
    void TypeDoubleClicked(QTreeWidgetItem *item);
    void NoteDoubleClicked();
    void ShowTypeMenu(const QPoint &pos);
    /// The selected user group, or null when the selection is a top node or nothing.
    QTreeWidgetItem *SelectedGroup() const;
    static TNodeKind KindOf(const QTreeWidgetItem *item);
    static qint64 IdOf(const QTreeWidgetItem *item);
    int CurrentRow() const;
    void Failed(const QString &what);

    TDataModule1 &m_dm;
    TSmsNoteStore m_store;
    std::unique_ptr<Ui::DlgSmsNotes> m_ui;
    TSmsNoteListModel *m_model;
    TDlgSmsNote *m_dlgNote;
    QTreeWidgetItem *m_nodeSent = nullptr;
    QTreeWidgetItem *m_nodeGroups = nullptr;
    QTreeWidgetItem *m_listed = nullptr; ///< the node whose templates the list shows
    bool m_showSelected = false;
    QString m_selectedNote;
};
