// The customer import dialog with text files as users have them: UTF-8 without a mark shows
// and stores its Chinese names, the encoding and separator found are shown and can be chosen
// (the preview follows), a CSV from LibreOffice imports with its quoted comma and line break,
// and the last step of storing says that the rows are being saved and offers no cancel.

#include "CustomerPageTestEnv.h"

#include "gui/customers/CustomerExportMenu.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

namespace {

const QString kFixtures = QStringLiteral(TELVORO_FIXTURES_DIR "/customers/");

class ImportTextTest : public CustomerPageTest
{
protected:
    void SetUp() override
    {
        CustomerPageTest::SetUp();
        OpenPage();
        InstallCustomerImportExport(*page, env.dm());
        SelectGroup(root);
    }

    /// The preview cell of row `row` under the column titled `title`.
    static QString PreviewCell(QDialog &dlg, int row, const QString &title)
    {
        auto *list = dlg.findChild<QTableWidget *>(QStringLiteral("lstPreview"));
        for (int c = 0; c < list->columnCount(); ++c) {
            if (list->horizontalHeaderItem(c)->text() == title)
                return list->item(row, c)->text();
        }
        return QStringLiteral("<no column %1>").arg(title);
    }

    /// Every value of the preview is shown whole: no mobile number or date cut off.
    static void ExpectWholeValues(QDialog &dlg)
    {
        auto *list = dlg.findChild<QTableWidget *>(QStringLiteral("lstPreview"));
        int values = 0;
        for (int r = 0; r < list->rowCount(); ++r) {
            for (int c = 0; c < list->columnCount(); ++c) {
                const QString text = list->item(r, c) ? list->item(r, c)->text() : QString();
                if (text.isEmpty())
                    continue;
                ++values;
                int widest = 0;
                for (const QString &line : text.split(u'\n'))
                    widest = qMax(widest, list->fontMetrics().horizontalAdvance(line));
                EXPECT_GE(list->columnWidth(c), widest + 6) << text.toStdString();
            }
        }
        EXPECT_GT(values, 0);
    }

    static QString Detected(QDialog &dlg) { return dlg.findChild<QLabel *>(QStringLiteral("lblEncoding"))->text(); }

    /// Picks the entry `text` of combo `name` with the keyboard, as a user would.
    static void Choose(QDialog &dlg, const char *name, const QString &text)
    {
        auto *combo = dlg.findChild<QComboBox *>(QLatin1String(name));
        combo->setFocus();
        const int target = combo->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        while (combo->currentIndex() != target) {
            const int before = combo->currentIndex();
            QTest::keyClick(combo, before < target ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(combo->currentIndex(), before) << "the key moved nothing";
        }
    }

    void ChooseFile(QDialog &dlg, const QString &path)
    {
        env.files.answers << path;
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnSelectFile"))->click();
    }
};

TEST_F(ImportTextTest, EncodingFoundAndChosenAndThePreviewFollows)
{
    QStringList seen;
    runDialog = [&](QDialog &dlg) {
        dlg.findChild<QAbstractButton *>(QStringLiteral("optText"))->click();
        ChooseFile(dlg, kFixtures + QStringLiteral("std-utf8.txt"));
        seen << Detected(dlg) << PreviewCell(dlg, 0, QStringLiteral("姓名"));
        Screenshot(&dlg, QStringLiteral("import-customer-utf8"));
        ExpectWholeValues(dlg);

        Choose(dlg, "cmbEncoding", QStringLiteral("GBK"));
        seen << Detected(dlg) << PreviewCell(dlg, 0, QStringLiteral("姓名"));
        Choose(dlg, "cmbEncoding", QStringLiteral("自动"));
        seen << PreviewCell(dlg, 0, QStringLiteral("姓名"));

        // Read as tab-separated, the CSV's lines are one field each: the number column is the
        // whole line. Found from its first line, it is comma-separated.
        ChooseFile(dlg, kFixtures + QStringLiteral("std-libreoffice.csv"));
        seen << Detected(dlg) << PreviewCell(dlg, 0, QStringLiteral("工作单位"))
             << PreviewCell(dlg, 0, QStringLiteral("备注"));
        Choose(dlg, "cmbDelimiter", QStringLiteral("TAB"));
        seen << PreviewCell(dlg, 0, QStringLiteral("姓名"));
        Choose(dlg, "cmbDelimiter", QStringLiteral("自动"));
        Screenshot(&dlg, QStringLiteral("import-customer-csv"));

        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        ASSERT_TRUE(WaitFor([&dlg] { return !dlg.isVisible(); }));
    };
    Press("btnImport");

    ASSERT_EQ(seen.size(), 9);
    EXPECT_EQ(seen.at(0), QStringLiteral("（UTF-8，TAB分隔）"));
    EXPECT_EQ(seen.at(1), QStringLiteral("张三"));
    EXPECT_EQ(seen.at(2), QStringLiteral("（GBK，TAB分隔）"));
    EXPECT_NE(seen.at(3), QStringLiteral("张三"));
    EXPECT_FALSE(seen.at(3).isEmpty());
    EXPECT_EQ(seen.at(4), QStringLiteral("张三"));
    EXPECT_EQ(seen.at(5), QStringLiteral("（UTF-8，逗号分隔）"));
    EXPECT_EQ(seen.at(6), QStringLiteral("北京星辰科技有限公司, 朝阳分公司"));
    EXPECT_EQ(seen.at(7), QStringLiteral("第一行备注\n第二行备注"));
    EXPECT_EQ(seen.at(8), QString());

    const QStringList infos = env.messages.Texts(Kind::Info);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos.at(0).startsWith(QStringLiteral("导入成功！3条记录被导入"))) << infos.at(0).toStdString();
    EXPECT_TRUE(infos.at(0).endsWith(QStringLiteral("（共5条记录，1条手机号码无效，1条手机号码重复）")));
    EXPECT_EQ(Column(QStringLiteral("select Name||'|'||Memo from CustomerInfo where MobileNumber='13900000001'")),
              QStringList{QStringLiteral("张三|第一行备注\n第二行备注")});
}

// Removing repeated numbers and the commit cannot be cut short: while they run, the progress
// says the rows are being saved and has no 取消 button that would be ignored.
TEST_F(ImportTextTest, TheLastStepSaysSavingAndCannotBeCancelled)
{
    const QString path = env.DataDir() + QStringLiteral("/many.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes = "手机号码\t姓名\r\n";
        for (int i = 0; i < 12000; ++i)
            bytes += "139" + QByteArray::number(i).rightJustified(8, '0') + "\t客户\r\n";
        file.write(bytes);
    }
    // Each step of storing runs from a timer event; before every one, the watch notes the
    // progress's label and whether it offers a cancel.
    struct TWatch : QObject
    {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Timer && dialog != nullptr) {
                if (auto *progress = dialog->findChild<QProgressDialog *>(QStringLiteral("pnlProgress"))) {
                    const auto buttons = progress->findChildren<QPushButton *>();
                    const bool canCancel = std::any_of(buttons.cbegin(), buttons.cend(), [](QPushButton *b) {
                        return b->isVisibleTo(b->parentWidget()) && b->isEnabled();
                    });
                    states.insert(progress->labelText() + (canCancel ? QStringLiteral("+取消") : QString()));
                }
            }
            return QObject::eventFilter(watched, event);
        }
        QSet<QString> states;
        QWidget *dialog = nullptr;
    } watch;
    runDialog = [&](QDialog &dlg) {
        dlg.findChild<QAbstractButton *>(QStringLiteral("optText"))->click();
        ChooseFile(dlg, path);
        watch.dialog = &dlg;
        qApp->installEventFilter(&watch);
        dlg.findChild<QAbstractButton *>(QStringLiteral("btnOK"))->click();
        ASSERT_TRUE(WaitFor([&dlg] { return !dlg.isVisible(); }));
        qApp->removeEventFilter(&watch);
    };
    Press("btnImport");

    EXPECT_TRUE(watch.states.contains(QStringLiteral("正在保存导入的客户资料，请稍候..."))) << watch.states.size();
    EXPECT_FALSE(watch.states.contains(QStringLiteral("正在保存导入的客户资料，请稍候...+取消")));
    EXPECT_TRUE(watch.states.contains(QStringLiteral("正在导入客户资料，请稍候...+取消")));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from CustomerInfo where TypeId=%1").arg(root)),
              QStringList{QStringLiteral("12000")});
}

} // namespace
