// The template library window on a real database, driven through its widgets.

#include "TemplateTestHelpers.h"
#include "gui/DropFile.h"
#include "gui/GuiTestEnv.h"
#include "gui/ItemViewInput.h"

#include "ModelWatch.h"

#include "../../core/templates/ImportTestFiles.h"

#include "gui/templates/DlgImportSmsNote.h"
#include "gui/templates/DlgSmsNote.h"
#include "gui/templates/DlgSmsNotes.h"
#include "core/templates/SmsNoteStore.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;

// Exercises the template library window against the database of env.dm(). Groups and templates are
// set up through a TSmsNoteStore on the same database, and sent texts by inserting SmsRecords rows
// directly. Tests act through named widgets, actions and public slots, answer prompts with
// TFakeInputBox and modal dialogs with WhenModal. They then check both what the tree and list show
// and what the store reads back. A modal handler must be queued before the click or call that runs
// exec(), because exec() blocks until the handler closes the dialog.
class DlgSmsNotesTest : public ::testing::Test
{
protected:
    // The id stays 0 if AddType fails; EXPECT rather than ASSERT lets the test carry on and fail
    // later on its own checks.
    qint64 AddGroup(const QString &name, const QStringList &notes = {})
    {
        qint64 id = 0;
        EXPECT_TRUE(store.AddType(name, id));
        EXPECT_TRUE(store.ImportNotes(id, notes));
        return id;
    }

    /// A text the signed-in account sent.
    void AddSent(const QString &text, const QString &sendTime)
    {
        Statement q(env.dm().Db(), QStringLiteral("insert into SmsRecords (UserId,SendType,SendTime,SmsNote) "
                                                  "values(?,'1',?,?)"));
        ASSERT_TRUE(q.bind(1, env.dm().UserId) && q.bind(2, sendTime) && q.bind(3, text) && q.exec());
    }

    // Returns the texts in the order ListNotes yields them, which the tests compare as the order
    // shown in the list.
    QStringList StoredNotes(qint64 typeId)
    {
        QList<TSmsNoteItem> notes;
        EXPECT_TRUE(store.ListNotes(typeId, notes));
        QStringList texts;
        for (const TSmsNoteItem &n : notes)
            texts << n.SmsNote;
        return texts;
    }

    QTreeWidget *Tree() { return Find<QTreeWidget>(dlg, "treeSmsTypes"); }
    QListView *List() { return Find<QListView>(dlg, "lstSmsNotes"); }
    QPushButton *Button(const char *name) { return Find<QPushButton>(dlg, name); }
    QTreeWidgetItem *Node(int top) { return Tree()->topLevelItem(top); }
    // Searches only the children of the groups node, and returns nullptr when no group has that
    // name, which the deletion test relies on.
    QTreeWidgetItem *Group(const QString &name)
    {
        for (int i = 0; i < Node(1)->childCount(); ++i) {
            if (Node(1)->child(i)->text(0) == name)
                return Node(1)->child(i);
        }
        return nullptr;
    }

    // Reads Qt::UserRole, the full text, because the display text of a long template is cut.
    QStringList Shown()
    {
        QStringList rows;
        for (int r = 0; r < List()->model()->rowCount(); ++r)
            rows << List()->model()->index(r, 0).data(Qt::UserRole).toString();
        return rows;
    }

    QString Current() { return List()->currentIndex().data(Qt::UserRole).toString(); }

    // The buttons of the template side, as "增加 修改 删除 导入" enabled flags.
    QList<bool> NoteButtons()
    {
        return {Button("btnAddNote")->isEnabled(), Button("btnEditNote")->isEnabled(),
                Button("btnDeleteNote")->isEnabled(), Button("btnImport")->isEnabled()};
    }

    // Answers the next template editor with `text` (or cancels it), noting what it proposed.
    void AnswerEditor(const QString &text, bool ok = true)
    {
        WhenModal<TDlgSmsNote>([this, text, ok](TDlgSmsNote *editor) {
            auto *edit = Find<QPlainTextEdit>(*editor, "edtNote");
            proposed = edit->toPlainText();
            // Records whether the editor opened with its whole text selected; with an empty text
            // this is trivially true.
            selectedAll = edit->textCursor().selectedText().size() == proposed.size();
            edit->setPlainText(text);
            Click(Find<QPushButton>(*editor, ok ? "btnOk" : "btnCancel"));
        });
    }

    // Members are built in declaration order, so env must come first: both the store and the
    // window use env.dm().
    TGuiTestEnv env;
    TFakeInputBox input;
    TSmsNoteStore store{env.dm().Db()};
    TDlgSmsNotes dlg{env.dm()};
    QString proposed;
    bool selectedAll = false;
};

TEST_F(DlgSmsNotesTest, TreeHasTheSentNodeAndTheGroupsNodeWithEveryGroupUnderIt)
{
    // Groups appear under the groups node in the order they were added, that node is expanded, and
    // with no group selected all four template buttons are disabled.
    AddGroup(QStringLiteral("节日"));
    AddGroup(QStringLiteral("促销"));
    dlg.show();

    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(Node(0)->text(0), QStringLiteral("已发送"));
    EXPECT_EQ(Node(1)->text(0), QStringLiteral("用语分组"));
    EXPECT_TRUE(Node(1)->isExpanded());
    ASSERT_EQ(Node(1)->childCount(), 2);
    EXPECT_EQ(Node(1)->child(0)->text(0), QStringLiteral("节日"));
    EXPECT_EQ(Node(1)->child(1)->text(0), QStringLiteral("促销"));
    EXPECT_EQ(NoteButtons(), (QList<bool>{false, false, false, false}));
    EXPECT_FALSE(Button("btnSelect")->isVisible());
}

TEST_F(DlgSmsNotesTest, SentNodeListsEachSentTextOnceNewestFirstAndCannotBeEdited)
{
    // "旧" is sent twice, so the expected list shows it once, ranked by its latest time: 旧 (05-04),
    // 新 (05-03), 中 (05-02).
    AddSent(QStringLiteral("旧"), QStringLiteral("2024-05-01 08:00:00"));
    AddSent(QStringLiteral("新"), QStringLiteral("2024-05-03 08:00:00"));
    AddSent(QStringLiteral("旧"), QStringLiteral("2024-05-04 08:00:00"));
    AddSent(QStringLiteral("中"), QStringLiteral("2024-05-02 08:00:00"));
    AddGroup(QStringLiteral("组"), {QStringLiteral("t")});
    dlg.show();

    Tree()->setCurrentItem(Node(0));
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("旧"), QStringLiteral("新"), QStringLiteral("中")}));
    EXPECT_EQ(NoteButtons(), (QList<bool>{false, false, false, false}));
    // A double click in management mode edits, but not here.
    dlg.EditNote();
    dlg.DeleteNote();
    EXPECT_TRUE(env.messages.shown.isEmpty());

    // The groups node itself lists no templates and enables no button.
    Tree()->setCurrentItem(Node(1));
    EXPECT_EQ(Shown(), QStringList());
    EXPECT_EQ(NoteButtons(), (QList<bool>{false, false, false, false}));
}

TEST_F(DlgSmsNotesTest, GroupsAreAddedRenamedAndDeletedWithTheirTemplates)
{
    const qint64 other = AddGroup(QStringLiteral("其他"), {QStringLiteral("keep")});
    dlg.show();

    // The apostrophe and space check that the name is stored and shown exactly as typed.
    input.answers << QStringLiteral("O'Neil 促销");
    Click(Button("btnAddType"));
    EXPECT_EQ(input.titles, QStringList{QStringLiteral("输入...")});
    EXPECT_EQ(input.prompts, QStringList{QStringLiteral("请输入分组名称：")});
    EXPECT_EQ(input.proposed, QStringList{QString()});
    QTreeWidgetItem *added = Group(QStringLiteral("O'Neil 促销"));
    ASSERT_NE(added, nullptr);
    // The new group becomes current; adding and importing are enabled, editing and deleting are
    // not, since it has no template yet.
    EXPECT_EQ(Tree()->currentItem(), added);
    EXPECT_EQ(NoteButtons(), (QList<bool>{true, false, false, true}));

    // Each editor handler is queued before its own click, because each click opens a fresh modal
    // editor.
    AnswerEditor(QStringLiteral("t1"));
    Click(Button("btnAddNote"));
    AnswerEditor(QStringLiteral("t2"));
    Click(Button("btnAddNote"));

    input.answers << QStringLiteral("促销'2");
    // Renaming proposes the current name and keeps the group's id, so its two templates stay
    // attached to it.
    dlg.findChild<QAction *>(QStringLiteral("mnuEditType"))->trigger();
    EXPECT_EQ(input.prompts.last(), QStringLiteral("请输入新分组名称："));
    EXPECT_EQ(input.proposed.last(), QStringLiteral("O'Neil 促销"));
    EXPECT_EQ(added->text(0), QStringLiteral("促销'2"));
    QList<TSmsType> types;
    ASSERT_TRUE(store.LoadTypes(types));
    ASSERT_EQ(types.size(), 3);
    // The renamed group is the third one LoadTypes returns.
    const qint64 id = types[2].ID;
    EXPECT_EQ(types[2].Name, QStringLiteral("促销'2"));
    EXPECT_EQ(StoredNotes(id), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));

    // Declined first, then confirmed: the group goes with its templates, the other stays.
    env.messages.queuedAnswers = {false, true};
    Click(Button("btnDeleteType"));
    EXPECT_EQ(StoredNotes(id).size(), 2);
    Click(Button("btnDeleteType"));
    EXPECT_EQ(env.messages.Texts(Kind::Conf),
              QStringList(2, QStringLiteral("确认要删除分组'促销'2'并清除该分类下的所有短信短语吗？")));
    EXPECT_EQ(Group(QStringLiteral("促销'2")), nullptr);
    EXPECT_EQ(StoredNotes(id), QStringList());
    EXPECT_EQ(StoredNotes(other), QStringList{QStringLiteral("keep")});
    ASSERT_TRUE(store.LoadTypes(types));
    EXPECT_EQ(types.size(), 2);
}

// On either top node, each group action shows its own warning, and only that one.
TEST_F(DlgSmsNotesTest, ActionsWithoutAGroupSayWhichGroupIsMissing)
{
    dlg.show();
    const struct
    {
        const char *name;
        std::function<void()> act;
        QString warning;
    } cases[] = {
        {"EditType", [this] { dlg.findChild<QAction *>(QStringLiteral("mnuEditType"))->trigger(); },
         QStringLiteral("请选择要修改的分组！")},
        {"DeleteType", [this] { dlg.findChild<QAction *>(QStringLiteral("mnuDeleteType"))->trigger(); },
         QStringLiteral("请选择要删除的分组！")},
        {"AddNote", [this] { dlg.AddNote(); }, QStringLiteral("请选择所属的分组！")},
        {"ImportNotes", [this] { dlg.ImportNotes(); }, QStringLiteral("请选择所属的分组！")},
    };
    for (int top = 0; top < 2; ++top) {
        Tree()->setCurrentItem(Node(top));
        for (const auto &c : cases) {
            env.messages.Clear();
            c.act();
            EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{c.warning}) << c.name << " node " << top;
        }
    }
    // A double click on a top node renames nothing and says nothing.
    emit Tree()->itemDoubleClicked(Node(0), 0);
    EXPECT_TRUE(input.prompts.isEmpty());
}

TEST_F(DlgSmsNotesTest, TemplatesAreAddedEditedAndDeletedKeepingTheirPlace)
{
    const qint64 id = AddGroup(QStringLiteral("组"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The watch is attached before the window is shown, so every model change is checked.
    const TModelWatch watch(List()->model());
    dlg.show();
    Tree()->setCurrentItem(Group(QStringLiteral("组")));
    EXPECT_EQ(NoteButtons(), (QList<bool>{true, true, true, true}));

    const QString longText = QString(10000, u'长') + QStringLiteral("'尾");
    AnswerEditor(longText);
    Click(Button("btnAddNote"));
    // A new template starts with an empty editor and is added at the end of the list, then becomes
    // current.
    EXPECT_EQ(proposed, QString());
    EXPECT_EQ(Current(), longText); // the new one, at the end
    EXPECT_EQ(Find<QPlainTextEdit>(dlg, "edtSmsNote")->toPlainText(), longText);
    // The list line is cut; the box shows it all.
    EXPECT_LT(List()->currentIndex().data(Qt::DisplayRole).toString().size(), 200);

    // Selects the second row, "b".
    ClickCell(List(), List()->model()->index(1, 0));
    AnswerEditor(QStringLiteral("b'改"));
    Click(Button("btnEditNote"));
    EXPECT_EQ(proposed, QStringLiteral("b"));
    EXPECT_TRUE(selectedAll);
    EXPECT_EQ(Current(), QStringLiteral("b'改"));

    // The cancelled edit changes nothing. Deleting then removes the current row, the edited "b'改",
    // and the current row moves on to "c".
    AnswerEditor(QStringLiteral("ignored"), false);
    Click(Button("btnEditNote"));
    env.messages.confirmAnswer = true;
    Click(Button("btnDeleteNote"));
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{QStringLiteral("确认要删除当前短信用语吗？")});
    EXPECT_EQ(StoredNotes(id), (QStringList{QStringLiteral("a"), QStringLiteral("c"), longText}));
    EXPECT_EQ(Current(), QStringLiteral("c"));
    // An empty joined string means the watch found no breach of the model rules.
    EXPECT_EQ(watch.Complaints().join(u'\n').toStdString(), "") << "the list keeps Qt's model rules";
}

TEST_F(DlgSmsNotesTest, DatabaseFailuresSayOperationFailedAndStoreNothing)
{
    const qint64 id = AddGroup(QStringLiteral("组"), {QStringLiteral("a")});
    // The trigger aborts every insert into SmsNotes, so both the add and the import must fail.
    ASSERT_TRUE(env.dm().Db().exec(
        QStringLiteral("create trigger no_notes before insert on SmsNotes begin select raise(abort,'full'); end")));
    ASSERT_TRUE(WriteBytes(env.DataDir() + QStringLiteral("/notes.txt"), "x\ny\n"));
    dlg.show();
    Tree()->setCurrentItem(Group(QStringLiteral("组")));

    AnswerEditor(QStringLiteral("new"));
    Click(Button("btnAddNote"));
    // The text source needs no wait before OK, unlike a workbook.
    WhenModal<TDlgImportSmsNote>([this](TDlgImportSmsNote *import) {
        env.files.answers << env.DataDir() + QStringLiteral("/notes.txt");
        Click(Find<QToolButton>(*import, "btnSelectFile"));
        Click(Find<QPushButton>(*import, "btnOk"));
    });
    Click(Button("btnImport"));
    // Waits for both failures, the add's and the import's, before checking.
    WaitFor([this] { return env.messages.shown.size() >= 2; });

    EXPECT_EQ(env.messages.Texts(Kind::Err), QStringList(2, QStringLiteral("操作失败！")));
    // After the failures neither the store nor the list holds anything new.
    EXPECT_EQ(StoredNotes(id), QStringList{QStringLiteral("a")});
    EXPECT_EQ(Shown(), QStringList{QStringLiteral("a")});
}

TEST_F(DlgSmsNotesTest, ImportAddsTheTickedColumnsCellsToTheGroup)
{
    const qint64 id = AddGroup(QStringLiteral("组"), {QStringLiteral("old")});
    const QString book = env.DataDir() + QStringLiteral("/notes.xlsx");
    // A single sheet: a title row and three rows of two columns.
    ASSERT_TRUE(WriteBook(book, {{QStringLiteral("A"), QStringLiteral("B")},
                                 {QStringLiteral("a1"), QStringLiteral("b1")},
                                 {QStringLiteral("a2"), QStringLiteral("b2")},
                                 {QStringLiteral("a3"), QStringLiteral("'b3'")}}));
    dlg.show();
    Tree()->setCurrentItem(Group(QStringLiteral("组")));

    WhenModal<TDlgImportSmsNote>([this, book](TDlgImportSmsNote *import) {
        Click(Find<QRadioButton>(*import, "optExcel"));
        env.files.answers << book;
        Click(Find<QToolButton>(*import, "btnSelectFile"));
        // OK is pressed only once both columns are listed.
        WaitFor([import] { return Find<QListWidget>(*import, "lstCols")->count() == 2; });
        Click(Find<QPushButton>(*import, "btnOk"));
    });
    Click(Button("btnImport"));

    // The existing template comes first, then column A, then column B; the title row is skipped
    // and the cell "'b3'" keeps its quotes. The last imported template becomes current.
    const QStringList expected = {QStringLiteral("old"), QStringLiteral("a1"), QStringLiteral("a2"),
                                  QStringLiteral("a3"),  QStringLiteral("b1"), QStringLiteral("b2"),
                                  QStringLiteral("'b3'")};
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_EQ(StoredNotes(id), expected);
    EXPECT_EQ(Shown(), expected);
    EXPECT_EQ(Current(), QStringLiteral("'b3'"));
}

TEST_F(DlgSmsNotesTest, PickModeReturnsTheChosenTemplateFromAnyNode)
{
    AddGroup(QStringLiteral("组"), {QStringLiteral("第一条"), QStringLiteral("第二条\n两行")});
    AddSent(QStringLiteral("发过的"), QStringLiteral("2024-05-01 08:00:00"));

    const struct
    {
        const char *name;
        int top; // 0: the sent node; 1: the first group
        int row;
        bool doubleClick;
        QString expected;
    } cases[] = {
        {"Button", 1, 1, false, QStringLiteral("第二条\n两行")},
        {"DoubleClick", 1, 0, true, QStringLiteral("第一条")},
        {"SentNode", 0, 0, false, QStringLiteral("发过的")},
    };
    for (const auto &c : cases) {
        // Each handler is queued before PickNote, which blocks in exec() until the handler
        // chooses.
        WhenModal<TDlgSmsNotes>([this, &c](TDlgSmsNotes *) {
            EXPECT_TRUE(Button("btnSelect")->isVisible());
            EXPECT_TRUE(Button("btnSelect")->isDefault());
            // top 0 picks the sent node, otherwise the first group under the groups node.
            Tree()->setCurrentItem(c.top == 0 ? Node(0) : Node(1)->child(0));
            List()->setCurrentIndex(List()->model()->index(c.row, 0));
            if (c.doubleClick)
                emit List()->doubleClicked(List()->currentIndex());
            else
                Click(Button("btnSelect"));
        });
        QString note = QStringLiteral("old text");
        EXPECT_TRUE(dlg.PickNote(note)) << c.name;
        EXPECT_EQ(note, c.expected) << c.name;
    }

    // Closing without a choice leaves the caller's text alone.
    WhenModal<TDlgSmsNotes>([](TDlgSmsNotes *d) { d->reject(); });
    QString note = QStringLiteral("unchanged");
    EXPECT_FALSE(dlg.PickNote(note));
    EXPECT_EQ(note, QStringLiteral("unchanged"));

    // Management mode hides "选择" again, and a double click edits instead.
    WhenModal<TDlgSmsNotes>([this](TDlgSmsNotes *d) {
        EXPECT_FALSE(Button("btnSelect")->isVisible());
        d->reject();
    });
    dlg.Manage();
}

TEST_F(DlgSmsNotesTest, AFileDroppedOnTheLibraryOpensTheImportOnIt)
{
    const qint64 id = AddGroup(QStringLiteral("组"), {QStringLiteral("old")});
    const QString text = env.DataDir() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(WriteBytes(text, "x\ny\n"));
    dlg.show();

    // Without a group the import's own warning, no dialog.
    ASSERT_TRUE(DropFile(List(), text));
    ASSERT_TRUE(WaitFor([this] { return !env.messages.shown.isEmpty(); }));
    EXPECT_EQ(env.messages.AllTexts(), QStringList{QStringLiteral("请选择所属的分组！")});

    Tree()->setCurrentItem(Group(QStringLiteral("组")));
    QString shown;
    bool textSource = false;
    // Captures the file box and the source before OK, so the drop is shown to fill in the file and
    // pick the text source.
    WhenModal<TDlgImportSmsNote>([&](TDlgImportSmsNote *import) {
        shown = Find<QLineEdit>(*import, "edtFile")->text();
        textSource = Find<QRadioButton>(*import, "optText")->isChecked();
        Click(Find<QPushButton>(*import, "btnOk"));
    });
    ASSERT_TRUE(DropFile(&dlg, text));
    ASSERT_TRUE(WaitFor([this, id] { return StoredNotes(id).size() == 3; }));
    EXPECT_EQ(shown, text);
    EXPECT_TRUE(textSource);
    EXPECT_EQ(StoredNotes(id), (QStringList{QStringLiteral("old"), QStringLiteral("x"), QStringLiteral("y")}));
    // DropFile is expected to report false for a .doc path.
    EXPECT_FALSE(DropFile(&dlg, env.DataDir() + QStringLiteral("/notes.doc")));
}

} // namespace
