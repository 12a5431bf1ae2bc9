// The field definitions dialog on real grids: a custom field's change is checked when the user
// leaves its row, refused changes are dropped, Cancel leaves the stored definitions as they
// were, and saved definitions drive the page's columns and the customer dialog's custom rows.

#include "CustomerPageTestEnv.h"

#include "core/app/Clock.h"
#include "gui/customers/DlgCustomerFieldDefines.h"
#include "gui/customers/FrmCustomField.h"
#include "gui/ItemViewInput.h"

#include "ModelWatch.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// Columns of the custom grid.
constexpr int kTitle = 1;
constexpr int kUsed = 2;
constexpr int kShown = 3;

class FieldDefinesDialogTest : public CustomerPageTest
{
protected:
    QStringList Stored()
    {
        return Column(QStringLiteral("select FieldName||'|'||Title||'|'||IsUsed||'|'||IsDisplay from FieldDefines "
                                     "where UserId=1 order by ID"));
    }

    static QTableView *DialogGrid(QDialog &dlg, const char *name)
    {
        auto *grid = dlg.findChild<QTableView *>(QString::fromLatin1(name));
        EXPECT_NE(grid, nullptr) << name;
        return grid;
    }

    static void Check(QTableView *grid, int row, int column, bool on)
    {
        grid->model()->setData(grid->model()->index(row, column), on ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole);
    }

    static void Leave(QTableView *grid, int toRow)
    {
        grid->setCurrentIndex(grid->model()->index(toRow, kTitle));
    }

    /// Switches text field 1 on as "会员'号" and date field 1 on as "入会日", and hides "姓名".
    void EditDefines(QDialog &dlg)
    {
        auto *tabs = dlg.findChild<QTabWidget *>();
        EXPECT_EQ(tabs->currentIndex(), 0);
        QTableView *standard = DialogGrid(dlg, "DBGridEh1");
        Check(standard, 1, 1, false); // 姓名
        tabs->setCurrentIndex(1);
        QTableView *custom = DialogGrid(dlg, "DBGridEh2");
        custom->model()->setData(custom->model()->index(0, kTitle), QStringLiteral("会员'号"));
        Check(custom, 0, kUsed, true);
        Check(custom, 0, kShown, true);
        Leave(custom, 10);
        custom->model()->setData(custom->model()->index(10, kTitle), QStringLiteral("入会日"));
        Check(custom, 10, kUsed, true);
        Check(custom, 10, kShown, true);
        Leave(custom, 0);
    }
};

TEST_F(FieldDefinesDialogTest, RefusesBadRowsAndCancelKeepsTheStoredDefinitions)
{
    OpenPage();
    const QStringList before = Stored();
    runDialog = [&](QDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("字段定义..."));
        QTableView *custom = DialogGrid(dlg, "DBGridEh2");
        EXPECT_EQ(custom->model()->rowCount(), 20);
        EXPECT_TRUE(custom->isColumnHidden(4)); // automatic reminders are set elsewhere

        // Shown without being switched on: refused and dropped when the row is left.
        Leave(custom, 0);
        Check(custom, 0, kShown, true);
        Leave(custom, 1);
        EXPECT_EQ(custom->model()->index(0, kShown).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

        // An empty title, then the title of another custom field: refused, and the user stays.
        custom->model()->setData(custom->model()->index(1, kTitle), QString());
        Leave(custom, 2);
        custom->model()->setData(custom->model()->index(2, kTitle), QStringLiteral("文本字段1"));
        Leave(custom, 3);
        EXPECT_EQ(custom->currentIndex().row(), 2);
        EXPECT_EQ(custom->model()->index(2, kTitle).data().toString(), QStringLiteral("文本字段3"));

        // Accepted changes, then Cancel.
        EditDefines(dlg);
        EXPECT_EQ(DialogGrid(dlg, "DBGridEh2")->model()->index(0, kTitle).data().toString(), QStringLiteral("会员'号"));
    };
    Press("btnFieldDefines");
    EXPECT_EQ(env.messages.Texts(Kind::Warn),
              (QStringList{QStringLiteral("未启用的字段不能显示！"), QStringLiteral("字段名称不能为空！"),
                           QStringLiteral("字段名称不能重复！")}));
    EXPECT_EQ(Stored(), before);
    EXPECT_FALSE(Grid()->isColumnHidden(page->ListModel()->ColumnOf(QStringLiteral("Name"))));
}

TEST_F(FieldDefinesDialogTest, SavedDefinitionsDriveTheGridAndTheCustomerDialog)
{
    TClock::SetFixed(QDateTime(QDate(2024, 5, 31), QTime(8, 58, 30)));
    OpenPage();
    runDialog = [&](QDialog &dlg) {
        EditDefines(dlg);
        Screenshot(&dlg, QStringLiteral("customers-field-defines"));
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOk"))->click();
        // The date field switched on gets its day index before the dialog closes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }));
        EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    };
    Press("btnFieldDefines");
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_EQ(Column(QStringLiteral("select name from sqlite_master where type='index' and name like "
                                    "'Idx_CustomerDay_Custom%'")),
              QStringList{QStringLiteral("Idx_CustomerDay_CustomField11")});
    const QStringList stored = Stored();
    EXPECT_EQ(stored.value(1), QStringLiteral("Name|姓名|1|0"));
    EXPECT_EQ(stored.value(13), QStringLiteral("CustomField1|会员'号|1|1"));
    EXPECT_EQ(stored.value(23), QStringLiteral("CustomField11|入会日|1|1"));

    const TCustomerListModel *model = page->ListModel();
    const int custom1 = model->ColumnOf(QStringLiteral("CustomField1"));
    EXPECT_FALSE(Grid()->isColumnHidden(custom1));
    EXPECT_EQ(model->headerData(custom1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("会员'号"));
    EXPECT_TRUE(Grid()->isColumnHidden(model->ColumnOf(QStringLiteral("Name"))));

    // The customer dialog shows one row per shown custom field; a date row starts without a date.
    runDialog = [&](QDialog &dlg) {
        const auto rows = dlg.findChildren<TFrmCustomField *>();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows.at(0)->FieldName(), QStringLiteral("CustomField1"));
        EXPECT_EQ(rows.at(1)->GetValue(), QString());
        dlg.findChild<QLineEdit *>(QStringLiteral("edtMobileNumber"))->setText(QStringLiteral("13800000001"));
        rows.at(0)->findChild<QLineEdit *>(QStringLiteral("edtNote"))->setText(QStringLiteral("VIP'1"));
        rows.at(1)->SetValue(QStringLiteral("2023-02-01"));
        dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
        Screenshot(&dlg, QStringLiteral("customers-info-custom-tab"));
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOk"))->click();
    };
    Press("btnAdd");
    EXPECT_EQ(Column(QStringLiteral("select CustomField1||'|'||CustomField11 from CustomerInfo")),
              QStringList{QStringLiteral("VIP'1|2023-02-01")});
    EXPECT_EQ(Cells(QStringLiteral("CustomField1")), QStringList{QStringLiteral("VIP'1")});
    EXPECT_EQ(Cells(QStringLiteral("CustomField11")), QStringList{QStringLiteral("2023-02-01")});
    TClock::Reset();
}

// Driven with the mouse and keys as a user edits: ticks in one row, then in another row, a
// title typed into a third, all without first making the row current; every edit is saved.
TEST_F(FieldDefinesDialogTest, EveryClickedAndTypedEditIsSaved)
{
    OpenPage();
    runDialog = [&](QDialog &dlg) {
        dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
        QTableView *custom = DialogGrid(dlg, "DBGridEh2");
        QAbstractItemModel *model = custom->model();
        const TModelWatch standardWatch(DialogGrid(dlg, "DBGridEh1")->model());
        const TModelWatch customWatch(model);
        ClickCheck(custom, model->index(0, kUsed));
        ClickCheck(custom, model->index(0, kShown));
        ClickCheck(custom, model->index(2, kUsed));
        ClickCheck(custom, model->index(2, kShown));
        ClickCheck(custom, model->index(1, kUsed));
        ClickCell(custom, model->index(3, kTitle));
        QTest::keyClick(custom, Qt::Key_F2);
        auto *editor = custom->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        // Text an input method commits arrives as one key event carrying it.
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QStringLiteral("积分"), Qt::NoModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        ClickCheck(custom, model->index(3, kUsed));
        EXPECT_EQ(model->index(2, kShown).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(model->index(1, kUsed).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(customWatch.Complaints().join(u'\n').toStdString(), "") << "the grids keep Qt's model rules";
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOk"))->click();
        EXPECT_FALSE(dlg.isVisible());
    };
    Press("btnFieldDefines");
    EXPECT_TRUE(env.messages.shown.isEmpty());
    const QStringList stored = Stored();
    EXPECT_EQ(stored.value(13), QStringLiteral("CustomField1|文本字段1|1|1"));
    EXPECT_EQ(stored.value(14), QStringLiteral("CustomField2|文本字段2|1|0"));
    EXPECT_EQ(stored.value(15), QStringLiteral("CustomField3|文本字段3|1|1"));
    EXPECT_EQ(stored.value(16), QStringLiteral("CustomField4|积分|1|0"));
}

} // namespace
