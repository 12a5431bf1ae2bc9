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

    // A CSV file, which the text source reads, is taken by a drop as well. One whose quote is
    // never closed imports nothing: the message names the line.
    const QString csv = env.DataDir() + QStringLiteral("/客户.csv");
    const auto writeCsv = [&csv](const QString &rows) {
        QFile out(csv);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write((QStringLiteral("\uFEFF手机号码,姓名,称呼\r\n") + rows).toUtf8());
    };
    writeCsv(QStringLiteral("13800000010,\"钱,七\",钱总\r\n13800000011,\"孙八,孙总\r\n13800000012,李九\r\n"));
    env.messages.Clear();
    runDialog = [&](QDialog &dlg) {
        EXPECT_TRUE(dlg.findChild<QRadioButton *>(QStringLiteral("optText"))->isChecked());
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        WaitFor([this] { return !env.messages.shown.isEmpty(); });
    };
    ASSERT_TRUE(DropFile(Grid(), csv));
    ASSERT_TRUE(WaitFor([this] { return dialogsRun == 3; }));
    EXPECT_EQ(env.messages.Texts(Kind::Err), QStringList{QStringLiteral("第3行：双引号没有闭合，没有导入任何记录。")});
    EXPECT_EQ(Column(QStringLiteral("select count(*) from CustomerInfo where TypeId=%1").arg(target)),
              QStringList{QStringLiteral("1")});

    writeCsv(QStringLiteral("13800000010,\"钱,七\",钱总\r\n"));
    runDialog = [&](QDialog &dlg) {
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        WaitFor([&dlg] { return !dlg.isVisible(); });
    };
    ASSERT_TRUE(DropFile(Grid(), csv));
    ASSERT_TRUE(WaitFor([this] { return dialogsRun == 4 && changes == 2; }));
    EXPECT_EQ(Column(QStringLiteral("select Name||'|'||Appellation from CustomerInfo where TypeId=%1 order by ID")
                         .arg(target)),
              (QStringList{QStringLiteral("赵六|"), QStringLiteral("钱,七|钱总")}));

    // The import button's own checks come first: without a group, its warning and no dialog;
    // the next press of the button starts without the dropped file.
    Tree()->setCurrentItem(nullptr);
    Tree()->clearSelection();
    env.messages.Clear();
    ASSERT_TRUE(DropFile(Grid(), text));
    ASSERT_TRUE(WaitFor([this] { return !env.messages.shown.isEmpty(); }));
    EXPECT_EQ(dialogsRun, 4);
    SelectGroup(target);
    runDialog = [&](QDialog &dlg) { file = dlg.findChild<QLineEdit *>(QStringLiteral("edtFileName"))->text(); };
    Press("btnImport");
    EXPECT_TRUE(file.isEmpty());

    EXPECT_FALSE(DropFile(Grid(), env.DataDir() + QStringLiteral("/photo.png")));
}

} // namespace
