// The customer page's desktop habits: a file dropped on the page opens the import dialog on that
// file (the same dialog, reading and messages as the import button). Ctrl+F, a key of the whole
// window, is tested with the page in the window.

#include "CustomerPageTestEnv.h"
#include "gui/DropFile.h"

#include "gui/customers/CustomerExportMenu.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

const QString kWorkbook = QStringLiteral(TELVORO_FIXTURES_DIR "/customers/custom-mapping.xlsx");

class DropAndFindTest : public CustomerPageTest
{
protected:
    void OpenWithImportExport()
    {
        OpenPage();
        InstallCustomerImportExport(*page, env.dm());
    }
};

TEST_F(DropAndFindTest, AFileDroppedOnThePageOpensTheImportOnIt)
{
    const qint64 target = TCustomerType::AddType(env.dm(), root, QStringLiteral("展会"));
    OpenWithImportExport();
    SelectGroup(target);

    // A workbook: the custom source, read as after "...": its lines counted.
    QString file;
    QString lines;
    runDialog = [&](QDialog &dlg) {
        auto *count = dlg.findChild<QLabel *>(QStringLiteral("lblLines"));
        WaitFor([count] { return !count->text().isEmpty(); });
        file = dlg.findChild<QLineEdit *>(QStringLiteral("edtFileName"))->text();
        lines = count->text();
        EXPECT_TRUE(dlg.findChild<QRadioButton *>(QStringLiteral("optCustom"))->isChecked());
    };
    ASSERT_TRUE(DropFile(Grid(), kWorkbook));
    ASSERT_TRUE(WaitFor([this] { return dialogsRun == 1; }));
    EXPECT_EQ(file, kWorkbook);
    EXPECT_EQ(lines, QStringLiteral("共5条数据"));

    // A standard text file: the text source, imported into the chosen group on OK.
    const QString text = env.DataDir() + QStringLiteral("/客户.txt");
    {
        QFile out(text);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QStringLiteral("\uFEFF手机号码\t姓名\t称呼\t工作单位\t固定电话\tQQ\t生日\t地址\t备注\r\n"
                                 "13800000009\t赵六\t\t\t\t\t\t\t\r\n")
                      .toUtf8());
    }
    runDialog = [&](QDialog &dlg) {
        EXPECT_TRUE(dlg.findChild<QRadioButton *>(QStringLiteral("optText"))->isChecked());
        EXPECT_EQ(dlg.findChild<QLineEdit *>(QStringLiteral("edtFileName"))->text(), text);
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        WaitFor([&dlg] { return !dlg.isVisible(); });
    };
    ASSERT_TRUE(DropFile(page.get(), text));
    ASSERT_TRUE(WaitFor([this] { return dialogsRun == 2 && changes == 1; }));
    EXPECT_EQ(Column(QStringLiteral("select Name from CustomerInfo where TypeId=%1").arg(target)),
              QStringList{QStringLiteral("赵六")});

    // The import button's own checks come first: without a group, its warning and no dialog;
    // the next press of the button starts without the dropped file.
    Tree()->setCurrentItem(nullptr);
    Tree()->clearSelection();
    env.messages.Clear();
    ASSERT_TRUE(DropFile(Grid(), text));
    ASSERT_TRUE(WaitFor([this] { return !env.messages.shown.isEmpty(); }));
    EXPECT_EQ(dialogsRun, 2);
    SelectGroup(target);
    runDialog = [&](QDialog &dlg) { file = dlg.findChild<QLineEdit *>(QStringLiteral("edtFileName"))->text(); };
    Press("btnImport");
    EXPECT_TRUE(file.isEmpty());

    EXPECT_FALSE(DropFile(Grid(), env.DataDir() + QStringLiteral("/photo.png")));
}

} // namespace
