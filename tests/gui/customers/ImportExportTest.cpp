// The customer page's import dialog and export menus, driven headless: a custom workbook
// mapped by its header texts and by hand (a column taken twice is refused), the result message
// and the rows stored in the chosen group; the group exports through the save dialog, and the
// checks before anything is asked.

#include "CustomerPageTestEnv.h"

#include "gui/customers/CustomerExportMenu.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

namespace {

const QString kWorkbook = QStringLiteral(TELVORO_FIXTURES_DIR "/customers/custom-mapping.xlsx");

class ImportExportTest : public CustomerPageTest
{
protected:
    // OpenPage has to come first, because the import/export install dereferences the page it
    // creates and hooks into the data manager from env.
    void OpenWithImportExport()
    {
        OpenPage();
        InstallCustomerImportExport(*page, env.dm());
    }

    // Each field's column picker is found by the object name "cmbExcelColumn_" plus the field
    // name. An unknown field yields null, which the callers dereference without checking.
    static QComboBox *Mapping(QDialog &dlg, const char *field)
    {
        return dlg.findChild<QComboBox *>(QStringLiteral("cmbExcelColumn_") + QLatin1String(field));
    }

    // The menu is looked up by object name and the action by its position, so reordering a menu's
    // items silently changes which export a test triggers.
    QAction *ExportAction(const char *menu, int item) const
    {
        return page->findChild<QMenu *>(QLatin1String(menu))->actions().at(item);
    }

    // mid(3) drops the first three bytes, the length of a UTF-8 byte order mark, so comparisons
    // see only the text. A file that cannot be opened reads as an empty string and fails the
    // comparison instead of crashing.
    static QString ReadText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().mid(3)) : QString();
    }
};

// The root customer uses a number the workbook also holds, yet that row still lands in the target
// group, as the final query shows.
TEST_F(ImportExportTest, CustomWorkbookIntoTheSelectedGroup)
{
    const qint64 target = TCustomerType::AddType(env.dm(), root, QStringLiteral("展会"));
    Customer(root, QStringLiteral("13800000002"), QStringLiteral("另一组的客户"));
    OpenWithImportExport();
    SelectGroup(target);
    QStringList preview;
    runDialog = [&](QDialog &dlg) {
        // The file dialog is served from the answers queue, so the path must be queued before the
        // select button is clicked.
        env.files.answers << kWorkbook;
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnSelectFile"))->click();
        auto *lines = dlg.findChild<QLabel *>(QStringLiteral("lblLines"));
        // The workbook loads asynchronously; the line-count label stays empty until it finishes.
        ASSERT_TRUE(WaitFor([lines] { return !lines->text().isEmpty(); }));
        EXPECT_EQ(lines->text(), QStringLiteral("共5条数据"));
        // Headers equal to a field's title map that field; "手机" is no title, so it is picked.
        EXPECT_EQ(Mapping(dlg, "Name")->currentData().toString(), QStringLiteral("C"));
        EXPECT_EQ(Mapping(dlg, "Birthday")->currentData().toString(), QStringLiteral("D"));
        EXPECT_EQ(Mapping(dlg, "MobileNumber")->currentData().toString(), QString());

        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        // OK without a mobile mapping only warns, and the dialog stays open for the next steps.
        EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("手机号码列必须存在！")});

        QComboBox *mobile = Mapping(dlg, "MobileNumber");
        // Column C is already mapped to Name, so this choice is refused. The warning becomes the
        // second one, and the combo falls back to no column.
        mobile->setCurrentIndex(mobile->findData(QStringLiteral("C")));
        EXPECT_EQ(env.messages.Texts(Kind::Warn).value(1), QStringLiteral("对应的Excel列不能重复！"));
        EXPECT_EQ(mobile->currentData().toString(), QString());
        mobile->setCurrentIndex(mobile->findData(QStringLiteral("B")));

        auto *list = dlg.findChild<QTableWidget *>(QStringLiteral("lstPreview"));
        // Row 1 is the second preview row, collected as header=value pairs for the checks after
        // the dialog closes.
        for (int c = 0; c < list->columnCount(); ++c)
            preview << list->horizontalHeaderItem(c)->text() + u'=' + list->item(1, c)->text();
        Screenshot(&dlg, QStringLiteral("import-customer-custom"));
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        ASSERT_TRUE(WaitFor([&dlg] { return !dlg.isVisible(); }));
    };
    // The lambda runs while the import dialog is open, so the checks below see only what it left
    // behind.
    Press("btnImport");

    EXPECT_TRUE(preview.contains(QStringLiteral("生日=1985-12-24"))) << preview.join(u' ').toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("姓名=李'四")));
    const QStringList infos = env.messages.Texts(Kind::Info);
    ASSERT_EQ(infos.size(), 1);
    // The elapsed time varies, so only the fixed prefix and suffix of the message are compared.
    EXPECT_TRUE(infos.at(0).startsWith(QStringLiteral("导入成功！3条记录被导入，耗时："))) << infos.at(0).toStdString();
    EXPECT_TRUE(infos.at(0).endsWith(QStringLiteral("（共5条记录，1条手机号码无效，1条手机号码重复）")))
        << infos.at(0).toStdString();
    // In SQLite, || with a NULL operand yields NULL for the whole row. The third row therefore
    // proves its empty birthday and sex are stored as empty strings.
    EXPECT_EQ(Column(QStringLiteral("select MobileNumber||'|'||Name||'|'||Birthday||'|'||Sex from CustomerInfo"
                                    " where TypeId=%1 order by ID")
                         .arg(target)),
              (QStringList{QStringLiteral("13800000001|张三|1990-05-01|1"),
                           QStringLiteral("13800000002|李'四|1985-12-24|2"), QStringLiteral("13800000003|王五||")}));
    // After importing, the page reloads the selected group, so the grid shows exactly the three
    // imported rows.
    EXPECT_EQ(Cells(QStringLiteral("MobileNumber")).size(), 3) << "the page lists the group again";
    EXPECT_EQ(changes, 1);
}

TEST_F(ImportExportTest, StandardTextFileNeedsAFileAndData)
{
    OpenWithImportExport();
    SelectGroup(root);
    const QString headerOnly = env.DataDir() + QStringLiteral("/header.txt");
    {
        QFile file(headerOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A header line followed by a blank line gives a file with no data rows.
        file.write("手机号码\t姓名\r\n\r\n");
    }
    runDialog = [&](QDialog &dlg) {
        dlg.findChild<QAbstractButton *>(QStringLiteral("optText"))->click();
        Screenshot(&dlg, QStringLiteral("import-customer-text"));
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        // Queued only after the first OK, so that OK sees no file and gives the first message.
        env.files.answers << headerOnly;
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnSelectFile"))->click();
        EXPECT_TRUE(dlg.findChild<QLineEdit *>(QStringLiteral("edtFileName"))->text().isEmpty());
    };
    Press("btnImport");
    // Exactly these two messages appear, in this order, and nothing is stored.
    EXPECT_EQ(env.messages.AllTexts(),
              (QStringList{QStringLiteral("请选择要导入的文件"), QStringLiteral("选择的文件无数据！")}));
    EXPECT_EQ(changes, 0);
}

TEST_F(ImportExportTest, GroupExportsGoThroughTheSaveDialog)
{
    const qint64 sub = TCustomerType::AddType(env.dm(), root, QStringLiteral("子组"));
    Customer(root, QStringLiteral("13800000001"), QStringLiteral("张三"),
             {{QStringLiteral("Sex"), QStringLiteral("2")}});
    Customer(sub, QStringLiteral("13800000003"), QStringLiteral("子组客户"));
    OpenWithImportExport();
    SelectGroup(root);

    const QString current = env.DataDir() + QStringLiteral("/current.txt");
    env.files.answers << current;
    ExportAction("mnuExportCurrentType", 3)->trigger(); // 到标准文本文件
    ASSERT_TRUE(WaitFor([this] { return env.messages.shown.size() == 1; }));
    ASSERT_EQ(env.files.requests.size(), 1);
    EXPECT_EQ(env.files.requests.at(0).fileName, QStringLiteral("客户.txt"));
    EXPECT_EQ(env.files.requests.at(0).caption, QStringLiteral("保存客户资料到文件..."));
    // The standard format always writes these nine columns, filling only mobile number and name
    // here. The subgroup's customer is absent because only the current group is exported.
    EXPECT_EQ(ReadText(current), QStringLiteral("手机号码\t姓名\t称呼\t工作单位\t固定电话\tQQ\t生日\t地址\t备注\r\n"
                                                "13800000001\t张三\t\t\t\t\t\t\t\r\n"));

    const QString all = env.DataDir() + QStringLiteral("/all.txt");
    env.files.answers << all;
    ExportAction("mnuExportAllType", 2)->trigger(); // 到文本文件(所有显示字段)
    ASSERT_TRUE(WaitFor([this] { return env.messages.shown.size() == 2; }));
    EXPECT_EQ(env.files.requests.at(1).fileName, QStringLiteral("所有客户资料.txt"));
    const QStringList lines = ReadText(all).split(QStringLiteral("\r\n"));
    // Header, two customers, and the empty string after the final CRLF give four parts. For
    // example, "h\r\nr1\r\nr2\r\n" splits into h, r1, r2 and an empty string.
    ASSERT_EQ(lines.size(), 4);
    // The grid's shown columns in its on-screen order; Sex as stored, not as shown.
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("姓名\t称呼\t手机号码\t性别\t"))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("张三\t\t13800000001\t2\t"))) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(2).startsWith(QStringLiteral("子组客户\t\t13800000003\t\t"))) << lines.at(2).toStdString();
    EXPECT_EQ(env.messages.Texts(Kind::Info),
              (QStringList{QStringLiteral("导出文件完成！"), QStringLiteral("导出文件完成！")}));

    // An empty list is refused before any dialog.
    const qint64 empty = TCustomerType::AddType(env.dm(), root, QStringLiteral("空组"));
    // Reloading makes the newly added group selectable.
    page->InitDatas();
    SelectGroup(empty);
    ExportAction("mnuExport", 0)->trigger();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("无记录可导出！")});
    // The request count is unchanged, proving no save dialog was opened.
    EXPECT_EQ(env.files.requests.size(), 2);
}

} // namespace
