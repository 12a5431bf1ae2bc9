// The template import dialog, driven through its widgets with the file-chooser and message fakes.

#include "TemplateTestHelpers.h"
#include "gui/GuiTestEnv.h"

#include "../../core/templates/ImportTestFiles.h"

#include "gui/templates/DlgImportSmsNote.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Kind = TMessageService::Kind;

// Drives the import dialog through its named child widgets, with file-chooser answers queued in
// env.files.answers and every message box recorded in env.messages. Each test shows the dialog,
// picks a file with Choose, presses OK with Ok, then checks the widgets, the recorded chooser
// requests and messages, and ListSmsNote. The Excel fixture switches the source to Excel and
// writes a two-sheet workbook into the temporary directory before each of its tests, so those
// tests share its rows. Both helpers poll with WaitFor, so a listing or a close that happens after
// the click returns still counts.
class DlgImportSmsNoteTest : public ::testing::Test
{
protected:
    // Tests judge the outcome of OK by visibility, so the dialog must be shown first.
    void SetUp() override { dlg.show(); }

    // Files go into the fixture's QTemporaryDir, so each test starts with an empty directory.
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Chooses `path` through "..." and waits until a workbook is listed or refused.
    void Choose(const QString &path)
    {
        // The answer is queued before the click so it is there when the dialog asks for a file; an
        // empty path stands for a cancelled chooser.
        env.files.answers << path;
        Click(Find<QToolButton>(dlg, "btnSelectFile"));
        // A cancel has nothing to wait for. In text mode the last condition holds at once, so in
        // practice the wait only matters for workbooks, which end it by listing columns or showing
        // a message.
        if (!path.isEmpty())
            WaitFor([this] { return Cols()->count() > 0 || !env.messages.shown.isEmpty() || !IsExcel(); });
    }

    bool IsExcel() { return Find<QRadioButton>(dlg, "optExcel")->isChecked(); }
    QListWidget *Cols() { return Find<QListWidget>(dlg, "lstCols"); }
    QString FileName() { return Find<QLineEdit>(dlg, "edtFile")->text(); }

    // Clicks OK and waits until the dialog closed or said why not.
    void Ok()
    {
        Click(Find<QPushButton>(dlg, "btnOk"));
        // Either outcome ends the wait: the dialog hid after accepting, or a message was recorded
        // instead.
        WaitFor([this] { return !dlg.isVisible() || !env.messages.shown.isEmpty(); });
    }

    TGuiTestEnv env;
    QTemporaryDir dir;
    TDlgImportSmsNote dlg;
};

TEST_F(DlgImportSmsNoteTest, SourceSwitchShowsItsPageAndAsksForItsKindOfFile)
{
    auto *pages = Find<QStackedWidget>(dlg, "pcOptions");
    auto *firstRow = Find<QCheckBox>(dlg, "chkFirstRow");
    // The dialog starts on the text source, with the first-row box hidden but ticked, so FirstRow
    // reports 1.
    EXPECT_FALSE(IsExcel());
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsText"));
    EXPECT_FALSE(firstRow->isVisible());
    EXPECT_TRUE(firstRow->isChecked());
    EXPECT_EQ(dlg.FirstRow(), 1);

    // The file must exist, since the chosen path is then shown in the file box.
    ASSERT_TRUE(WriteBytes(Path("a.txt"), "x\n"));
    Choose(Path("a.txt"));
    EXPECT_EQ(FileName(), Path("a.txt"));

    // Switching the source shows the Excel page and the first-row box, and clears the file chosen
    // for the other source.
    Click(Find<QRadioButton>(dlg, "optExcel"));
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsExcel"));
    EXPECT_TRUE(firstRow->isVisible());
    EXPECT_TRUE(FileName().isEmpty());
    Choose(QString()); // cancelled: nothing happens

    // One request per click, the cancelled one included; each carries the filter of the source
    // active at that moment.
    ASSERT_EQ(env.files.requests.size(), 2);
    EXPECT_EQ(env.files.requests[0].caption, QStringLiteral("选择导入文件..."));
    EXPECT_EQ(env.files.requests[0].filter, QStringLiteral("文本文件(*.txt);;所有文件(*)"));
    EXPECT_EQ(env.files.requests[1].filter, QStringLiteral("Excel文件(*.xls *.xlsx);;所有文件(*)"));
    EXPECT_TRUE(env.messages.shown.isEmpty());
}

TEST_F(DlgImportSmsNoteTest, TextFilesGiveTheirLinesOrSayWhyNot)
{
    // Each case writes its bytes, chooses the file and presses OK, then expects either the given
    // warning with the dialog still open, or no message and the listed notes.
    const struct
    {
        const char *name;
        QByteArray bytes; // empty: no file at all
        QStringList notes;
        QString message;
    } cases[] = {
        {"Lines",
         Utf8Bom(QStringLiteral(" 第一条 \r\n\r\nit's 第二条\r\n")),
         {QStringLiteral("第一条"), QStringLiteral("it's 第二条")},
         {}},
        {"BlankLines", "\r\n  \r\n\t\r\n", {}, QStringLiteral("没有找到短信用语！")},
        {"Missing", {}, {}, QStringLiteral("无法打开文件！")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have closed the dialog, so messages are cleared and the dialog is
        // shown again.
        env.messages.Clear();
        dlg.show();
        const QString path = Path(c.name);
        // The Missing case writes nothing, so the dialog is left with a path it cannot open.
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(WriteBytes(path, c.bytes));
        }
        Choose(path);
        Ok();
        // The Lines case expects the BOM, the surrounding spaces and the empty line to be dropped,
        // giving two notes with their inner space and apostrophe kept.
        EXPECT_EQ(env.messages.Texts(Kind::Warn), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(dlg.isVisible(), !c.message.isEmpty());
        if (!dlg.isVisible()) {
            EXPECT_EQ(dlg.ListSmsNote(), c.notes);
        }
    }
}

TEST_F(DlgImportSmsNoteTest, OkWithoutAFileAsksForOne)
{
    // Pressing OK with no file chosen warns and keeps the dialog open.
    Ok();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("请选择要导入的文件！")});
    EXPECT_TRUE(dlg.isVisible());
}

// Runs the base set-up, switches to Excel and writes the shared workbook: a sheet with a title row
// and three rows of three columns, and a second sheet holding one cell.
class DlgImportSmsNoteExcelTest : public DlgImportSmsNoteTest
{
protected:
    void SetUp() override
    {
        DlgImportSmsNoteTest::SetUp();
        Click(Find<QRadioButton>(dlg, "optExcel"));
        ASSERT_TRUE(WriteBook(Path("notes.xlsx"),
                              {TTestSheet{QStringLiteral("问候"),
                                          {{QStringLiteral("早"), QStringLiteral("晚"), QStringLiteral("备注")},
                                           {QStringLiteral("早上好"), QStringLiteral("晚上好"), QStringLiteral("x")},
                                           {QStringLiteral("早安"), QStringLiteral("晚安"), QStringLiteral("y")},
                                           {QStringLiteral("早 ' 好"), QStringLiteral(" 好梦 "), QStringLiteral("z")}}},
                               TTestSheet{QStringLiteral("促销"), {{QStringLiteral("满减")}}, 3}}));
    }
};

// With the first row skipped by default, the two ticked columns give 2 × 3 = 6 templates: all of
// column A top to bottom, then column B. The surrounding spaces of " 好梦 " are trimmed, while inner
// spaces and the apostrophe stay.
TEST_F(DlgImportSmsNoteExcelTest, TwoTickedColumnsOfThreeRowsGiveSixTemplatesInColumnOrder)
{
    Choose(Path("notes.xlsx"));
    auto *sheets = Find<QComboBox>(dlg, "cmbWorkSheets");
    ASSERT_EQ(sheets->count(), 2);
    EXPECT_EQ(sheets->currentText(), QStringLiteral("问候"));
    EXPECT_EQ(Labels(Cols()), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(Ticked(Cols()), (QList<int>{0, 1, 2}));

    // Unticking column C leaves its cells out.
    Cols()->item(2)->setCheckState(Qt::Unchecked);
    Ok();
    EXPECT_TRUE(env.messages.shown.isEmpty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.ListSmsNote(),
              (QStringList{QStringLiteral("早上好"), QStringLiteral("早安"), QStringLiteral("早 ' 好"),
                           QStringLiteral("晚上好"), QStringLiteral("晚安"), QStringLiteral("好梦")}));
}

TEST_F(DlgImportSmsNoteExcelTest, UntickedFirstRowImportsTheTitlesToo)
{
    Choose(Path("notes.xlsx"));
    // With the first-row box unticked, the title cell joins the three rows, giving four templates
    // from column A.
    Find<QCheckBox>(dlg, "chkFirstRow")->setChecked(false);
    Cols()->item(1)->setCheckState(Qt::Unchecked);
    Cols()->item(2)->setCheckState(Qt::Unchecked);
    Ok();
    EXPECT_EQ(dlg.ListSmsNote(), (QStringList{QStringLiteral("早"), QStringLiteral("早上好"), QStringLiteral("早安"),
                                              QStringLiteral("早 ' 好")}));
}

TEST_F(DlgImportSmsNoteExcelTest, NoTickedColumnAndAnotherSheet)
{
    Choose(Path("notes.xlsx"));
    // Changing the sheet relists the columns, so the test waits for the second sheet's single
    // column, which the dialog labels D.
    Find<QComboBox>(dlg, "cmbWorkSheets")->setCurrentIndex(1);
    WaitFor([this] { return Cols()->count() == 1; });
    EXPECT_EQ(Labels(Cols()), QStringList{QStringLiteral("D")});

    // With no column ticked, OK warns and keeps the dialog open.
    Cols()->item(0)->setCheckState(Qt::Unchecked);
    Ok();
    EXPECT_EQ(env.messages.Texts(Kind::Warn), QStringList{QStringLiteral("请选择要导入的列！")});
    EXPECT_TRUE(dlg.isVisible());
}

// The first three fixtures are refused, the file box is cleared and exactly one error is shown,
// starting with the failure text and a line break. The last, an xls file under an xlsx name, is
// read and its columns listed without any message.
TEST_F(DlgImportSmsNoteExcelTest, FilesThatAreNoWorkbookAreRefusedAndRenamedOnesRead)
{
    const struct
    {
        const char *fixture;
        bool listed;
    } cases[] = {{"binary.xls", false}, {"text.xlsx", false}, {"encrypted.xls", false}, {"xls-renamed.xlsx", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        env.messages.Clear();
        Choose(OfficeFixture(c.fixture));
        EXPECT_EQ(Cols()->count() > 0, c.listed);
        EXPECT_EQ(FileName().isEmpty(), !c.listed);
        if (c.listed) {
            EXPECT_TRUE(env.messages.shown.isEmpty());
        } else {
            const QStringList errors = env.messages.Texts(Kind::Err);
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(QStringLiteral("打开文件失败！\n"))) << errors[0].toStdString();
        }
    }
}

} // namespace
