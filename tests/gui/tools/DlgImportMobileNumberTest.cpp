// The number import dialog, driven through its widgets with the file-chooser and message fakes.

#include "../templates/TemplateTestHelpers.h"
#include "gui/GuiTestEnv.h"

#include "../../core/templates/ImportTestFiles.h"

#include "gui/tools/DlgImportMobileNumber.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "gui/DropFile.h"

#include <thread>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;

QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *s : items)
        list << QString::fromUtf8(s);
    return list;
}

class DlgImportMobileNumberTest : public ::testing::Test
{
protected:
    void SetUp() override { dlg.show(); }

    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QListWidget *Cols() { return Find<QListWidget>(dlg, "lstCols"); }
    QString FileName() { return Find<QLineEdit>(dlg, "edtFile")->text(); }

    void UseExcel() { Click(Find<QRadioButton>(dlg, "optExcel")); }

    void Choose(const QString &path)
    {
        env.files.answers << path;
        Click(Find<QToolButton>(dlg, "btnSelectFile"));
        WaitFor([this] {
            return Cols()->count() > 0 || !env.messages.shown.isEmpty() ||
                   Find<QRadioButton>(dlg, "optText")->isChecked();
        });
    }

    void Ok()
    {
        Click(Find<QPushButton>(dlg, "btnOk"));
        WaitFor([this] { return !dlg.isVisible() || !env.messages.shown.isEmpty(); });
    }

    TGuiTestEnv env;
    QTemporaryDir dir;
    TDlgImportMobileNumber dlg;
};

TEST_F(DlgImportMobileNumberTest, TextFilesAddEachNewNumberAfterTheCallersOrSayWhyNot)
{
    const struct
    {
        const char *name;
        QByteArray bytes; // empty: no file
        QStringList before;
        QStringList after; // the list after OK; empty when the dialog stays open
        QString warning;
    } cases[] = {
        {"TwoOnOneLine", "13800138000,13900139000\r\n", {}, L({"13800138000", "13900139000"}), {}},
        {"AfterTheCallersOnce",
         "13800138000\n 13700137000 \n13800138000\n电话:13600136000\n",
         L({"13700137000"}),
         L({"13700137000", "13800138000", "13600136000"}),
         {}},
        // The whole list counts: nothing new still closes with OK.
        {"AllAlreadyThere", "13800138000\n", L({"13800138000"}), L({"13800138000"}), {}},
        {"TenDigits", "1380013800\n", {}, {}, QStringLiteral("未识别到手机号码！")},
        {"BinaryFile", BinaryBytes(1 << 16), {}, {}, QStringLiteral("未识别到手机号码！")},
        {"Missing", {}, {}, {}, QStringLiteral("无法打开文件！")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env.messages.Clear();
        const QString path = Path(c.name);
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(WriteBytes(path, c.bytes));
        }
        dlg.show();
        Choose(path);
        dlg.hide(); // as the pages find it: hidden until they show it
        QStringList numbers = c.before;
        WhenModal<TDlgImportMobileNumber>([this](TDlgImportMobileNumber *) {
            Ok();
            if (dlg.isVisible())
                dlg.reject();
        });
        const bool ok = dlg.ImportNumbers(numbers);
        EXPECT_EQ(ok, c.warning.isEmpty());
        EXPECT_EQ(numbers, ok ? c.after : c.before);
        EXPECT_EQ(env.messages.Texts(Kind::Warn), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
}

// A file dropped on the dialog is taken as if chosen with "...": a text list as text, a
// workbook as a workbook with its columns listed.
TEST_F(DlgImportMobileNumberTest, ADroppedFileIsChosenByItsKind)
{
    const QString text = Path("list.txt");
    ASSERT_TRUE(WriteBytes(text, "13800000001\r\n"));
    UseExcel();
    ASSERT_TRUE(DropFile(&dlg, text));
    ASSERT_TRUE(WaitFor([&] { return FileName() == text; }));
    EXPECT_TRUE(Find<QRadioButton>(dlg, "optText")->isChecked());

    const QString book = QStringLiteral(TELVORO_FIXTURES_DIR "/office/customers.xlsx");
    ASSERT_TRUE(DropFile(&dlg, book));
    ASSERT_TRUE(WaitFor([&] { return Cols()->count() > 0; }));
    EXPECT_TRUE(Find<QRadioButton>(dlg, "optExcel")->isChecked());
    EXPECT_EQ(FileName(), book);
}

TEST_F(DlgImportMobileNumberTest, OkWithoutAFileAsksForOne)
{
    Ok();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("请选择要导入的文件！")});
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(DlgImportMobileNumberTest, ASheetStartingAtColumnCListsCFirstWithTitlesAndSpecifiedTestsCFirst)
{
    UseExcel();
    ASSERT_TRUE(WriteBook(Path("c.xlsx"),
                          {{QString(), QStringLiteral("手机"), QStringLiteral("备用")},
                           {QStringLiteral("张三"), QStringLiteral("13800138000"), QStringLiteral("13900139000")},
                           {QStringLiteral("13700137000"), QStringLiteral("13600136000"), QString()}},
                          2));
    Choose(Path("c.xlsx"));
    EXPECT_EQ(Find<QComboBox>(dlg, "cmbWorkSheets")->currentText(), QStringLiteral("Sheet1"));
    EXPECT_EQ(Labels(Cols()), L({"C", "D(手机)", "E(备用)"}));
    // "自动识别": every column, list locked.
    EXPECT_EQ(Ticked(Cols()), (QList<int>{2, 3, 4}));
    EXPECT_FALSE(Cols()->isEnabled());

    // "指定列": the first column whose second row holds a number (C's does not, D's does).
    Click(Find<QRadioButton>(dlg, "optSet"));
    EXPECT_EQ(Ticked(Cols()), QList<int>{3});
    EXPECT_TRUE(Cols()->isEnabled());

    Cols()->item(0)->setCheckState(Qt::Checked);
    dlg.SetListNumber(L({"13600136000"}));
    Ok();
    EXPECT_FALSE(dlg.isVisible());
    // Column C first (its title row is skipped), then D; duplicates of the caller's list dropped.
    EXPECT_EQ(dlg.ListNumber(), L({"13600136000", "13700137000", "13800138000"}));

    // One instance for the program's life: the choice is still there next time.
    dlg.show();
    EXPECT_EQ(FileName(), Path("c.xlsx"));
    EXPECT_EQ(Ticked(Cols()), (QList<int>{2, 3}));
}

TEST_F(DlgImportMobileNumberTest, SpecifiedColumnTicksNothingWhenNoSecondRowHoldsANumber)
{
    UseExcel();
    Click(Find<QRadioButton>(dlg, "optSet"));
    ASSERT_TRUE(WriteBook(
        Path("none.xlsx"),
        QList<QStringList>{{QStringLiteral("号码")}, {QStringLiteral("无")}, {QStringLiteral("13800138000")}}));
    Choose(Path("none.xlsx"));
    EXPECT_EQ(Labels(Cols()), L({"A(号码)"}));
    EXPECT_EQ(Ticked(Cols()), QList<int>());
    Ok();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("请选择要导入的列！")});
}

TEST_F(DlgImportMobileNumberTest, BadAndUnusualWorkbooksGiveAMessageOrTheRightNumbers)
{
    UseExcel();
    const struct
    {
        const char *fixture;
        QString error; // start of the error box; empty when the workbook lists
        int cols;
        QStringList numbers; // after OK with every column; empty: "未识别到手机号码！"
    } cases[] = {
        {"binary.xls", QStringLiteral("打开文件失败！\n"), 0, {}},
        {"encrypted.xls", QStringLiteral("打开文件失败！\n"), 0, {}},
        // Known by content, not by name.
        {"xls-renamed.xlsx", {}, 7, L({"13800138000"})},
        // A row over all 16,384 columns, holding only titles.
        {"wide.xlsx", {}, 16384, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        env.messages.Clear();
        dlg.show();
        dlg.SetListNumber({});
        Choose(OfficeFixture(c.fixture));
        if (!c.error.isEmpty()) {
            ASSERT_EQ(env.messages.Texts(Kind::Err).size(), 1);
            EXPECT_TRUE(env.messages.Texts(Kind::Err)[0].startsWith(c.error));
            EXPECT_TRUE(FileName().isEmpty());
            continue;
        }
        EXPECT_EQ(Cols()->count(), c.cols);
        Ok();
        if (c.numbers.isEmpty()) {
            EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("未识别到手机号码！")});
        } else {
            EXPECT_FALSE(dlg.isVisible());
            ASSERT_FALSE(dlg.ListNumber().isEmpty());
            EXPECT_EQ(dlg.ListNumber().first(), c.numbers.first());
        }
    }
}

TEST_F(DlgImportMobileNumberTest, AReadThatFailsAtOnceLeavesNoProgressBoxToCoverItsMessage)
{
    // A message box is modal: its event loop would let a progress box still waiting for its
    // moment show up over the message. While the box is open no progress box may remain.
    QStringList progressWhileShown;
    env.messages.onShow = [&](const TRecordingMessages::TShown &shown) {
        for (const QProgressDialog *p : dlg.findChildren<QProgressDialog *>())
            progressWhileShown << shown.text + (p->isVisible() ? u" (visible)"_s : u" (waiting)"_s);
    };
    UseExcel();
    Choose(OfficeFixture("binary.xls"));
    ASSERT_EQ(env.messages.Texts(Kind::Err).size(), 1);
    EXPECT_TRUE(progressWhileShown.isEmpty()) << progressWhileShown.join(u", "_s).toStdString();
    env.messages.onShow = {};
}

TEST_F(DlgImportMobileNumberTest, AReadThatHangsLeavesTheWindowAliveAndCancelKeepsTheList)
{
    // A named pipe: reading it blocks until the test writes, as a slow network share would.
    const QString pipe = Path("numbers.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    Choose(pipe);
    dlg.SetListNumber(L({"13700137000"}));

    Click(Find<QPushButton>(dlg, "btnOk"));
    QProgressDialog *progress = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        progress = dlg.findChild<QProgressDialog *>();
        return progress != nullptr && progress->isVisible();
    }));
    // The event loop runs on: a second OK starts nothing, and Esc cancels.
    Click(Find<QPushButton>(dlg, "btnOk"));
    QTest::keyClick(progress, Qt::Key_Escape);

    std::thread writer([pipe] {
        QFile f(pipe);
        if (f.open(QIODevice::WriteOnly))
            f.write("13800138000\n");
    });
    EXPECT_TRUE(WaitFor([&] { return dlg.findChild<QProgressDialog *>() == nullptr; }));
    writer.join();

    EXPECT_EQ(env.messages.AllTexts(), QStringList());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.ListNumber(), L({"13700137000"}));
}

} // namespace
