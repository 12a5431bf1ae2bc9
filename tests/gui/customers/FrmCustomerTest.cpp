// The customer page on real widgets and a real database: the group menu, the customer dialog
// (add, edit, refusals, save and continue), deleting, clearing, quick and advanced search, the
// grid's columns and display rules, and that the page never shows another account's customers.

#include "CustomerPageTestEnv.h"

#include "gui/customers/DlgAdSearch.h"
#include "gui/customers/DlgCustomerInfo.h"
#include "gui/widgets/DateInput.h"
#include "core/reminders/PromptStore.h"
#include "gui/ItemViewInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include "core/app/Clock.h"

namespace {

template <class T> T *In(QWidget &parent, const char *name)
{
    T *w = parent.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void Type(QWidget &dlg, const char *name, const QString &text)
{
    In<QLineEdit>(dlg, name)->setText(text);
}

void Ok(QWidget &dlg)
{
    In<QAbstractButton>(dlg, "btnOk")->click();
}

TEST_F(CustomerPageTest, GroupMenuAddsRenamesAndDeletesGroups)
{
    OpenPage();
    ASSERT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("客户"));

    // A cancelled name changes nothing.
    Trigger("mnuAddRootType");
    EXPECT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(changes, 0);

    input.answers = {QStringLiteral("新 组'1")};
    Trigger("mnuAddRootType");
    ASSERT_EQ(Tree()->topLevelItemCount(), 2);
    QTreeWidgetItem *top = Tree()->topLevelItem(1);
    EXPECT_EQ(top->text(0), QStringLiteral("新 组'1"));
    EXPECT_EQ(Tree()->currentItem(), top);
    EXPECT_EQ(changes, 1);
    const qint64 topId = top->data(0, Qt::UserRole).toLongLong();
    EXPECT_EQ(Column(QStringLiteral("select Title||'|'||LeftNode||'|'||RightNode||'|'||Level from CustomerTypeInfo "
                                    "where ID=%1").arg(topId)),
              QStringList{QStringLiteral("新 组'1|3|4|0")});

    input.answers = {QStringLiteral("子组")};
    Trigger("mnuAddSubType");
    ASSERT_EQ(top->childCount(), 1);
    QTreeWidgetItem *child = top->child(0);
    EXPECT_EQ(Tree()->currentItem(), child);
    const qint64 childId = child->data(0, Qt::UserRole).toLongLong();
    EXPECT_EQ(Column(QStringLiteral("select LeftNode||'|'||RightNode||'|'||Level from CustomerTypeInfo where ID in "
                                    "(%1,%2) order by ID").arg(topId).arg(childId)),
              (QStringList{QStringLiteral("3|6|0"), QStringLiteral("4|5|1")}));

    input.answers = {QStringLiteral("改名")};
    Trigger("mnuModifyCurrentType");
    EXPECT_EQ(input.proposed.constLast(), QStringLiteral("子组"));
    EXPECT_EQ(child->text(0), QStringLiteral("改名"));
    EXPECT_EQ(Column(QStringLiteral("select Title from CustomerTypeInfo where ID=%1").arg(childId)),
              QStringList{QStringLiteral("改名")});
    EXPECT_EQ(changes, 3);

    // Deleting the top group takes its subgroup and every customer in them.
    Customer(topId, QStringLiteral("13800000001"));
    Customer(childId, QStringLiteral("13800000002"));
    Customer(root, QStringLiteral("13800000003"));
    Tree()->setCurrentItem(top);
    env.messages.confirmAnswer = false;
    Trigger("mnuDeleteCurrentType");
    EXPECT_EQ(env.messages.Texts(Kind::Conf),
              QStringList{QStringLiteral("确认要删除分组'新 组'1'并清除该分类下的所有客户资料吗？")});
    EXPECT_EQ(Tree()->topLevelItemCount(), 2);
    env.messages.confirmAnswer = true;
    Trigger("mnuDeleteCurrentType");
    EXPECT_EQ(Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo where UserId=1")),
              QStringList{QStringLiteral("13800000003")});
    EXPECT_EQ(Column(QStringLiteral("select count(*) from CustomerTypeInfo where UserId=1")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(changes, 4);
}

TEST_F(CustomerPageTest, GroupCommandsWithoutAGroupOnlyWarn)
{
    // An account without groups: the tree is empty and nothing is selected.
    Column(QStringLiteral("delete from CustomerTypeInfo where UserId=1"));
    OpenPage();
    ASSERT_EQ(Tree()->topLevelItemCount(), 0);
    input.answers = {QStringLiteral("x"), QStringLiteral("x")};
    struct Case
    {
        const char *action;
        QString warning;
    };
    const Case cases[] = {
        {"mnuAddSubType", QStringLiteral("请选择上级分组！")},
        {"mnuModifyCurrentType", QStringLiteral("请选择要修改的分组！")},
        {"mnuDeleteCurrentType", QStringLiteral("请选择要删除的分组！")},
        {"mnuClearCurrentType", QStringLiteral("请选择要清除的分组！")},
        {"mnuAddCustomer", QStringLiteral("请选择所属的分组！")},
    };
    for (const Case &c : cases) {
        env.messages.Clear();
        Trigger(c.action);
        EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{c.warning}) << c.action;
    }
    EXPECT_EQ(input.prompts.size(), 0);
    EXPECT_EQ(dialogsRun, 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(CustomerPageTest, ClearingAGroupKeepsItsSubgroupsCustomers)
{
    const qint64 sub = TCustomerType::AddType(env.dm(), root, QStringLiteral("子"));
    Customer(root, QStringLiteral("13800000001"));
    Customer(root, QStringLiteral("13800000002"));
    Customer(sub, QStringLiteral("13800000003"));
    env.dm().UserId = 2;
    Customer(otherRoot, QStringLiteral("13900000001"));
    env.dm().UserId = 1;
    OpenPage();
    EXPECT_EQ(Count(), QStringLiteral("共2条记录")); // only the group itself, not its subgroup
    EXPECT_TRUE(W<QAbstractButton>("btnDelete")->isEnabled());

    Trigger("mnuClearCurrentType");
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{QStringLiteral("确认要清除当前分组下的所有客户资料吗？")});
    EXPECT_EQ(page->ListModel()->rowCount(), 0);
    EXPECT_EQ(Count(), QStringLiteral("共0条记录"));
    EXPECT_FALSE(W<QAbstractButton>("btnDelete")->isEnabled());
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo order by ID")),
              (QStringList{QStringLiteral("13800000003"), QStringLiteral("13900000001")}));
    EXPECT_EQ(changes, 1);

    Trigger("mnuClearAllType");
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber from CustomerInfo")), QStringList{QStringLiteral("13900000001")});
    EXPECT_EQ(Tree()->topLevelItem(0)->childCount(), 1); // groups stay
    EXPECT_EQ(changes, 2);
}

TEST_F(CustomerPageTest, AddsEditsAndDeletesCustomersWithQuotesInText)
{
    TClock::SetFixed(QDateTime(QDate(2024, 5, 31), QTime(8, 58, 30)));
    OpenPage();
    const QString name = QStringLiteral("O'Brien \"老王\"");
    const QString memo = QStringLiteral("it's; --'\n第二行");

    runDialog = [&](QDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("增加客户资料"));
        EXPECT_TRUE(In<QCheckBox>(dlg, "chkSaveContinue")->isVisible());
        Type(dlg, "edtMobileNumber", QStringLiteral("13800138000"));
        Type(dlg, "edtName", name);
        In<QPlainTextEdit>(dlg, "memMemo")->setPlainText(memo);
        In<QRadioButton>(dlg, "optMale")->setChecked(true);
        Ok(dlg);
    };
    Press("btnAdd");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Column(QStringLiteral("select Name||'|'||Memo||'|'||Sex||'|'||Birthday||'|'||TypeId||'|'||UserId "
                                    "from CustomerInfo")),
              QStringList{name + u'|' + memo + QStringLiteral("|2||%1|1").arg(root)})
        << "no birthday was entered, so none is stored";
    EXPECT_EQ(Cells(QStringLiteral("Name")), QStringList{name});
    EXPECT_EQ(Cells(QStringLiteral("Sex")), QStringList{QStringLiteral("女")});
    EXPECT_EQ(Count(), QStringLiteral("共1条记录"));

    // The same number again in this group is refused and the dialog stays open.
    runDialog = [&](QDialog &dlg) {
        Type(dlg, "edtMobileNumber", QStringLiteral("13800138000"));
        Ok(dlg);
        EXPECT_TRUE(dlg.isVisible());
        Type(dlg, "edtMobileNumber", QStringLiteral("1380013"));
        Ok(dlg);
        EXPECT_TRUE(dlg.isVisible());
    };
    env.messages.Clear();
    Press("btnAdd");
    EXPECT_EQ(env.messages.Texts(Kind::Warn), (QStringList{QStringLiteral("手机号码已存在！"), QStringLiteral("无效手机号码！")}));
    EXPECT_EQ(changes, 1);

    // Editing shows the stored values and writes the changed ones.
    Grid()->setCurrentIndex(page->ListModel()->index(0, 2));
    runDialog = [&](QDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("修改客户资料"));
        EXPECT_FALSE(In<QCheckBox>(dlg, "chkSaveContinue")->isVisible());
        EXPECT_EQ(In<QLineEdit>(dlg, "edtName")->text(), name);
        EXPECT_EQ(In<QPlainTextEdit>(dlg, "memMemo")->toPlainText(), memo);
        EXPECT_TRUE(In<QRadioButton>(dlg, "optMale")->isChecked());
        Type(dlg, "edtName", QStringLiteral("改'名"));
        Ok(dlg);
    };
    Press("btnModify");
    EXPECT_EQ(Column(QStringLiteral("select Name||'|'||Memo from CustomerInfo")),
              QStringList{QStringLiteral("改'名|") + memo});
    EXPECT_EQ(Cells(QStringLiteral("Name")), QStringList{QStringLiteral("改'名")});
    EXPECT_EQ(changes, 1); // an edit is not announced

    // Deleting asks first and needs a selected row.
    Grid()->clearSelection();
    env.messages.Clear();
    Press("btnDelete");
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("请选择要删除的行！")});
    SelectRows({0});
    Press("btnDelete");
    EXPECT_EQ(env.messages.Texts(Kind::Conf), QStringList{QStringLiteral("确认要删除选中的客户资料吗？")});
    EXPECT_EQ(Column(QStringLiteral("select count(*) from CustomerInfo")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(Count(), QStringLiteral("共0条记录"));
    EXPECT_EQ(changes, 2);
    TClock::Reset();
}

// A date is stored only when the user enters one. A new customer saved without touching the
// birthday or a custom date field has neither and is never due. Ticking a date with the mouse
// offers today to start from and the keys change it; unticking removes it again. A customer
// stored without a date ("" or the zero date) goes back exactly as it was.
TEST_F(CustomerPageTest, DatesAreStoredOnlyWhenTheUserEntersThem)
{
    TClock::SetFixed(QDateTime(QDate(2024, 5, 31), QTime(8, 58, 30)));
    ASSERT_TRUE(Statement(env.dm().Db(), QStringLiteral("update FieldDefines set IsUsed='1',IsDisplay='1' where "
                                                        "FieldName='CustomField11' and UserId=1"))
                    .exec());
    OpenPage();
    const auto birthday = [](QDialog &dlg) { return In<TDateInput>(dlg, "ddtBirthday"); };
    const auto custom = [](QDialog &dlg) { return In<TDateInput>(dlg, "dtNote"); };
    const auto click = [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
    const auto stored = [this] {
        return Column(QStringLiteral("select MobileNumber||'|'||ifnull(Birthday,'')||'|'||ifnull(CustomField11,'') "
                                     "from CustomerInfo order by ID"));
    };

    runDialog = [&](QDialog &dlg) {
        EXPECT_FALSE(birthday(dlg)->HasDate());
        EXPECT_FALSE(birthday(dlg)->DateEdit()->isEnabled());
        EXPECT_EQ(birthday(dlg)->DateEdit()->text(), QStringLiteral("无日期"));
        EXPECT_FALSE(custom(dlg)->HasDate());
        auto *number = In<QLineEdit>(dlg, "edtMobileNumber");
        QTest::keyClicks(number, QStringLiteral("13800000001"));
        click(In<QAbstractButton>(dlg, "btnOk"));
    };
    Press("btnAdd");
    EXPECT_EQ(stored(), QStringList{QStringLiteral("13800000001||")});
    QList<TDueCustomer> due;
    TPromptStore prompts(env.dm());
    ASSERT_TRUE(prompts.DueCustomers(QStringLiteral("Birthday"), TClock::Today(), due));
    EXPECT_TRUE(due.isEmpty()) << "a customer without a birthday is never due";

    // Ticked with the mouse: today, then a day back with the arrow key; the custom date is
    // ticked as well and then unticked again.
    Grid()->setCurrentIndex(page->ListModel()->index(0, 2));
    runDialog = [&](QDialog &dlg) {
        click(birthday(dlg)->CheckBox());
        EXPECT_TRUE(birthday(dlg)->DateEdit()->isEnabled());
        EXPECT_EQ(birthday(dlg)->Date(), QDate(2024, 5, 31));
        QDateEdit *edit = birthday(dlg)->DateEdit();
        edit->setFocus();
        edit->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClick(edit, Qt::Key_Down);
        dlg.findChild<QTabWidget *>()->setCurrentIndex(1);
        click(custom(dlg)->CheckBox());
        EXPECT_TRUE(custom(dlg)->HasDate());
        click(custom(dlg)->CheckBox());
        EXPECT_FALSE(custom(dlg)->HasDate());
        click(In<QAbstractButton>(dlg, "btnOk"));
    };
    Press("btnModify");
    EXPECT_EQ(stored(), QStringList{QStringLiteral("13800000001|2024-05-30|")});

    // Unticked again: the birthday is gone.
    runDialog = [&](QDialog &dlg) {
        EXPECT_EQ(birthday(dlg)->Date(), QDate(2024, 5, 30));
        click(birthday(dlg)->CheckBox());
        click(In<QAbstractButton>(dlg, "btnOk"));
    };
    Press("btnModify");
    EXPECT_EQ(stored(), QStringList{QStringLiteral("13800000001||")});

    // Rows stored without a date by other means keep exactly what they hold.
    ASSERT_TRUE(Statement(env.dm().Db(), QStringLiteral("update CustomerInfo set Birthday='1899-12-30',"
                                                        "CustomField11=null"))
                    .exec());
    runDialog = [&](QDialog &dlg) {
        EXPECT_FALSE(birthday(dlg)->HasDate());
        Type(dlg, "edtName", QStringLiteral("改名"));
        Ok(dlg);
    };
    Press("btnModify");
    EXPECT_EQ(stored(), QStringList{QStringLiteral("13800000001|1899-12-30|")});
    TClock::Reset();
}

TEST_F(CustomerPageTest, SaveAndContinueAddsOneCustomerPerOk)
{
    OpenPage();
    runDialog = [&](QDialog &dlg) {
        In<QCheckBox>(dlg, "chkSaveContinue")->setChecked(true);
        for (const QString &number : {QStringLiteral("13800000001"), QStringLiteral("13800000002")}) {
            Type(dlg, "edtMobileNumber", number);
            Type(dlg, "edtName", QStringLiteral("客户") + number.right(1));
            Ok(dlg);
            EXPECT_TRUE(dlg.isVisible());
            EXPECT_TRUE(In<QLineEdit>(dlg, "edtMobileNumber")->text().isEmpty());
        }
    };
    Press("btnAdd");
    EXPECT_EQ(Cells(QStringLiteral("MobileNumber")),
              (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000002")}));
    EXPECT_EQ(changes, 0); // closed with Cancel
}

TEST_F(CustomerPageTest, SearchesStayWithinTheAccount)
{
    const qint64 sub = TCustomerType::AddType(env.dm(), root, QStringLiteral("子"));
    Customer(root, QStringLiteral("13800000001"), QStringLiteral(" 张三"), {{QStringLiteral("Sex"), QStringLiteral("2")}});
    Customer(root, QStringLiteral("13800000002"), QStringLiteral("李四"), {{QStringLiteral("Sex"), QStringLiteral("1")}});
    Customer(sub, QStringLiteral("13800000003"), QStringLiteral("张五"));
    env.dm().UserId = 2;
    Customer(otherRoot, QStringLiteral("13900000001"), QStringLiteral("张三"));
    env.dm().UserId = 1;
    OpenPage();

    auto search = [this](const QString &text) {
        W<QLineEdit>("edtSearch")->setText(text);
        Press("btnSearch");
        return Cells(QStringLiteral("MobileNumber"));
    };
    EXPECT_EQ(search(QStringLiteral("张")), QStringList{QStringLiteral("13800000001")}); // this group only
    EXPECT_EQ(search(QStringLiteral(" 张")), QStringList{QStringLiteral("13800000001")}); // blank kept
    EXPECT_EQ(search(QStringLiteral("张'")), QStringList{});
    EXPECT_EQ(Count(), QStringLiteral("共0条记录"));
    Press("btnClearSearch");
    EXPECT_TRUE(W<QLineEdit>("edtSearch")->text().isEmpty());
    EXPECT_EQ(Count(), QStringLiteral("共0条记录")); // clearing does not reload

    // With no group selected the search covers every group of this account, none of another.
    page->ShowCustomPrompts(QStringLiteral("Birthday"));
    EXPECT_EQ(Tree()->currentItem(), nullptr);
    EXPECT_EQ(search(QStringLiteral("张")), (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000003")}));
    EXPECT_EQ(search(QString()), (QStringList{QStringLiteral("13800000001"), QStringLiteral("13800000002"),
                                              QStringLiteral("13800000003")}));

    // Advanced search: nothing set is refused; "女" alone in the current group.
    SelectGroup(root);
    runDialog = [](QDialog &dlg) {
        Ok(dlg);
        EXPECT_TRUE(dlg.isVisible());
        In<QRadioButton>(dlg, "optMale")->setChecked(true);
        Ok(dlg);
    };
    env.messages.Clear();
    Press("btnSearchMore");
    EXPECT_EQ(env.messages.Texts(Kind::Info), QStringList{QStringLiteral("请设置查询条件！")});
    EXPECT_EQ(Cells(QStringLiteral("MobileNumber")), QStringList{QStringLiteral("13800000001")});
    EXPECT_EQ(page->AdSearchDialog()->TypeId, root);

    // The dialog keeps its conditions; by name, exact, in all groups of this account.
    runDialog = [](QDialog &dlg) {
        EXPECT_TRUE(In<QRadioButton>(dlg, "optMale")->isChecked());
        In<QAbstractButton>(dlg, "btnClear")->click();
        Type(dlg, "edtName", QStringLiteral("张三"));
        In<QCheckBox>(dlg, "chkLike")->setChecked(false);
        In<QRadioButton>(dlg, "optAllType")->setChecked(true);
        Screenshot(&dlg, QStringLiteral("customers-ad-search"));
        Ok(dlg);
    };
    Press("btnSearchMore");
    EXPECT_EQ(Cells(QStringLiteral("MobileNumber")), QStringList{});
    runDialog = [](QDialog &dlg) {
        Type(dlg, "edtName", QStringLiteral("李四"));
        Ok(dlg);
    };
    Press("btnSearchMore");
    EXPECT_EQ(Cells(QStringLiteral("MobileNumber")), QStringList{QStringLiteral("13800000002")});
    EXPECT_EQ(Count(), QStringLiteral("共1条记录"));
}

TEST_F(CustomerPageTest, GridShowsStoredValuesByTheDisplayRules)
{
    TClock::SetFixed(QDateTime(QDate(2024, 3, 10), QTime(0, 0)));
    Customer(root, QStringLiteral("13800000001"), QStringLiteral("a"),
             {{QStringLiteral("Sex"), QStringLiteral("0")}, {QStringLiteral("Birthday"), QStringLiteral("1899-12-30")}});
    Customer(root, QStringLiteral("13800000002"), QStringLiteral("b"),
             {{QStringLiteral("Sex"), QString()}, {QStringLiteral("Birthday"), QStringLiteral("1990-03-05 00:00:00")}});
    Customer(root, QStringLiteral("13800000003"), QStringLiteral("c"),
             {{QStringLiteral("Sex"), QStringLiteral("1")}, {QStringLiteral("Birthday"), QString()}});
    OpenPage();
    EXPECT_EQ(Cells(QStringLiteral("Sex")), (QStringList{QString(), QString(), QStringLiteral("男")}));
    EXPECT_EQ(Cells(QStringLiteral("Birthday")), (QStringList{QString(), QStringLiteral("1990-03-05"), QString()}));

    // Captions and shown columns follow the definitions; the custom fields start hidden.
    const TCustomerListModel *model = page->ListModel();
    EXPECT_EQ(model->headerData(model->ColumnOf(QStringLiteral("MobileNumber")), Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("手机号码"));
    EXPECT_TRUE(Grid()->isColumnHidden(model->ColumnOf(QStringLiteral("CustomField1"))));
    EXPECT_TRUE(Grid()->isColumnHidden(TCustomerListModel::ColumnID));

    // The month view counts what it shows: March birthdays of this account.
    page->ShowCustomPrompts(QStringLiteral("Birthday"));
    EXPECT_EQ(Cells(QStringLiteral("Name")), QStringList{QStringLiteral("b")});
    EXPECT_EQ(Count(), QStringLiteral("共1条记录"));

    // An existing customer opened without a birthday shows "女" and keeps its empty birthday:
    // a date the user did not enter is not written.
    SelectGroup(root);
    Grid()->setCurrentIndex(model->index(2, 2));
    runDialog = [](QDialog &dlg) { Ok(dlg); };
    Grid()->setCurrentIndex(model->index(1, 2));
    Press("btnModify");
    Grid()->setCurrentIndex(model->index(2, 2));
    runDialog = [](QDialog &dlg) {
        EXPECT_TRUE(In<QRadioButton>(dlg, "optMan")->isChecked());
        In<QRadioButton>(dlg, "optMale")->setChecked(true);
        Ok(dlg);
    };
    Press("btnModify");
    EXPECT_EQ(Column(QStringLiteral("select Sex||'|'||Birthday from CustomerInfo order by ID")),
              (QStringList{QStringLiteral("0|1899-12-30"), QStringLiteral("2|1990-03-05"), QStringLiteral("2|")}));
    EXPECT_EQ(Cells(QStringLiteral("Birthday")), (QStringList{QString(), QStringLiteral("1990-03-05"), QString()}));
    Screenshot(page.get(), QStringLiteral("customers-page"));
    TClock::Reset();
}

// Customers 0..count-1 of group `typeId`: numbers 13800000000 + i, written in one go.
void AddCustomers(TDataModule1 &dm, qint64 typeId, int count, int first = 0)
{
    Transaction tx(dm.Db());
    Statement q(dm.Db(), QStringLiteral("insert into CustomerInfo (TypeId,UserId,MobileNumber) values(?,1,?)"));
    for (int i = first; i < first + count; ++i) {
        q.bind(1, typeId);
        q.bind(2, QString::number(13800000000LL + i));
        ASSERT_TRUE(q.exec());
    }
    ASSERT_TRUE(tx.commit());
}

// More customers than one chunk the grid reads: what the user selects with Ctrl+A, or with
// clicks, is what "添加到发送", "移动到分组…" and "删除" act on, whatever the grid has read.
TEST_F(CustomerPageTest, ActionsOnTheSelectionCoverEveryRowNotOnlyTheReadOnes)
{
    const int count = TCustomerListModel::ChunkSize + 44; // 300
    AddCustomers(env.dm(), root, count);
    const qint64 target = TCustomerType::AddType(env.dm(), 0, QStringLiteral("目标"));
    OpenPage();
    QStringList sent;
    QObject::connect(page.get(), &TFrmCustomer::AddToSendRequested, page.get(),
                     [&sent](const QStringList &numbers) { sent = numbers; });
    QTableView *grid = Grid();
    const int number = page->ListModel()->ColumnOf(QStringLiteral("MobileNumber"));

    ClickCell(grid, page->ListModel()->index(0, number));
    SelectAllByKeys(grid);
    Screenshot(page.get(), QStringLiteral("customers-select-all"));
    Press("btnAddToSend");
    ASSERT_EQ(sent.size(), count);
    EXPECT_EQ(sent.constLast(), QString::number(13800000000LL + count - 1));

    // A block by Shift, one row taken out by Ctrl: the rows in between, read or not.
    ClickCell(grid, page->ListModel()->index(2, number));
    ClickCell(grid, page->ListModel()->index(count - 2, number), Qt::ShiftModifier);
    ClickCell(grid, page->ListModel()->index(100, number), Qt::ControlModifier);
    Press("btnAddToSend");
    ASSERT_EQ(sent.size(), count - 4);
    EXPECT_EQ(sent.constFirst(), QStringLiteral("13800000002"));
    EXPECT_FALSE(sent.contains(QStringLiteral("13800000100")));
    EXPECT_EQ(sent.constLast(), QString::number(13800000000LL + count - 2));

    // Moving everything but the first row; the target already holds one of the numbers.
    AddCustomers(env.dm(), target, 1, 7);
    ClickCell(grid, page->ListModel()->index(1, number));
    ClickCell(grid, page->ListModel()->index(count - 1, number), Qt::ShiftModifier);
    runDialog = [&](QDialog &dlg) {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("移动到分组"));
        auto *tree = dlg.findChild<QTreeWidget *>();
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        ClickCell(tree, tree->model()->index(1, 0));
        Screenshot(&dlg, QStringLiteral("customers-move-to-group"));
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOk"))->click();
    };
    env.messages.Clear();
    changes = 0;
    Press("btnMoveToType");
    EXPECT_EQ(env.messages.Texts(Kind::Info),
              QStringList{QStringLiteral("已移动") + QString::number(count - 2) +
                          QStringLiteral("个客户，1个客户的手机号码在目标分组中已存在，未移动。")});
    EXPECT_EQ(Count(), QStringLiteral("共2条记录"));
    EXPECT_EQ(Cells(QStringLiteral("MobileNumber")), (QStringList{QStringLiteral("13800000000"), QStringLiteral("13800000007")}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Column(QStringLiteral("select count(*) from CustomerInfo where TypeId=") + QString::number(target)),
              QStringList{QString::number(count - 1)});

    // Ctrl+A and delete in the target group: all of it, after the question.
    SelectGroup(target);
    SelectAllByKeys(grid);
    Press("btnDelete");
    EXPECT_EQ(Count(), QStringLiteral("共0条记录"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from CustomerInfo")), QStringList{QStringLiteral("2")});
}

// A group longer than one chunk paints its first rows at once, before it is counted; the count
// comes from a worker and fills "共N条记录" and the grid. Ctrl+A pressed before the count
// came still selects the whole group, and scrolling to the end before it came reads on.
TEST_F(CustomerPageTest, ALargeGroupShowsItsFirstRowsBeforeItsCount)
{
    const int count = TCustomerListModel::ChunkSize * 2 + 10;
    AddCustomers(env.dm(), root, count);
    const qint64 small = TCustomerType::AddType(env.dm(), 0, QStringLiteral("小组"));
    AddCustomers(env.dm(), small, 3, 900);
    OpenPage();
    QStringList sent;
    QObject::connect(page.get(), &TFrmCustomer::AddToSendRequested, page.get(),
                     [&sent](const QStringList &numbers) { sent = numbers; });
    QTableView *grid = Grid();
    const TCustomerListModel *model = page->ListModel();
    const int number = model->ColumnOf(QStringLiteral("MobileNumber"));
    const auto click = [&](qint64 group) {
        QTreeWidgetItemIterator it(Tree());
        while (*it && (*it)->data(0, Qt::UserRole).toLongLong() != group)
            ++it;
        ASSERT_TRUE(*it);
        Tree()->scrollToItem(*it);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(*it).center());
    };

    // A group of one chunk or less is counted by its first read: no wait.
    click(small);
    EXPECT_EQ(W<QLabel>("lblRecordCount")->text(), QStringLiteral("共3条记录"));
    EXPECT_EQ(model->rowCount(), 3);

    click(root);
    EXPECT_EQ(W<QLabel>("lblRecordCount")->text(), QStringLiteral("正在统计记录数…"));
    EXPECT_EQ(model->rowCount(), TCustomerListModel::ChunkSize);
    EXPECT_EQ(model->index(0, number).data().toString(), QStringLiteral("13800000000"));
    SelectAllByKeys(grid);
    Screenshot(page.get(), QStringLiteral("customers-counting"));
    EXPECT_EQ(Count(), QStringLiteral("共%1条记录").arg(count));
    Screenshot(page.get(), QStringLiteral("customers-counted"));
    EXPECT_EQ(model->rowCount(), count);
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), count) << "the selection grew with the rows";
    Press("btnAddToSend");
    ASSERT_EQ(sent.size(), count);
    EXPECT_EQ(sent.constLast(), QString::number(13800000000LL + count - 1));

    // Scrolled to the end while the count runs: the grid reads on, and ends with every row.
    click(small);
    click(root);
    grid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(model->rowCount(), TCustomerListModel::ChunkSize);
    EXPECT_EQ(Count(), QStringLiteral("共%1条记录").arg(count));
    grid->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(model->index(count - 1, number).data().toString(), QString::number(13800000000LL + count - 1));
    EXPECT_FALSE(model->index(count, number).isValid());
}

// A large group opens at once with every row counted, and scrolling from the first row to the
// last and back reads the rows it shows while the model holds only a few chunks.
TEST_F(CustomerPageTest, ScrollingALargeGroupHoldsOnlyAFewChunks)
{
    const int count = TCustomerListModel::ChunkSize * (TCustomerListModel::MaxChunks + 4) + 3;
    AddCustomers(env.dm(), root, count);
    OpenPage();
    const TCustomerListModel *model = page->ListModel();
    EXPECT_EQ(Count(), QStringLiteral("共%1条记录").arg(count));
    EXPECT_EQ(model->rowCount(), count);
    const int number = model->ColumnOf(QStringLiteral("MobileNumber"));
    for (int row = 0; row < count; row += 97) {
        Grid()->scrollTo(model->index(row, number));
        QApplication::processEvents();
        ASSERT_EQ(Grid()->indexAt(Grid()->visualRect(model->index(row, number)).center()).data().toString(),
                  QString::number(13800000000LL + row));
    }
    Grid()->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(model->index(count - 1, number).data().toString(), QString::number(13800000000LL + count - 1));
    EXPECT_LE(model->HeldRows(), TCustomerListModel::ChunkSize * TCustomerListModel::MaxChunks);
    Grid()->scrollToTop();
    QApplication::processEvents();
    EXPECT_EQ(model->index(0, number).data().toString(), QStringLiteral("13800000000"));
    EXPECT_EQ(model->index(TCustomerListModel::ChunkSize * 5 + 1, number).data().toString(),
              QString::number(13800000000LL + TCustomerListModel::ChunkSize * 5 + 1));
}

} // namespace
