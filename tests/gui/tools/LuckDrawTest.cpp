// The lucky-draw page on real widgets: refusals, the animation on its timer, distinct winners
// from a seeded source, saving them, and the page's place in the main window.

#include "../templates/TemplateTestHelpers.h"
#include "gui/DropFile.h"
#include "gui/FakePickers.h"
#include "gui/GuiTestEnv.h"

#include "gui/app/FormMain.h"
#include "gui/tools/FrmLuckDraw.h"
#include "gui/tools/ToolPages.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Kind = TMessageService::Kind;

// Builds n distinct eleven-digit numbers by padding i to four digits: n = 3 gives 13800000001,
// 13800000002, 13800000003. Past 9999 the numbers would grow beyond eleven digits; the tests here
// use at most 2000.
QStringList Numbers(int n)
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list << u"1380000%1"_s.arg(i, 4, 10, QLatin1Char('0'));
    return list;
}

// Members are built in declaration order, so env and the fake importer exist before the page that
// uses them, and the page is destroyed first.
class LuckDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(640, 480);
        page.show();
        // A fixed seed makes the winners repeat from run to run; the second half of the cycling
        // test depends on it.
        page.SetRandomSeed(2024);
        // Stands in for the number import dialog: adds the queued numbers after the page's.
        importer.answer = [this](QStringList &numbers, const QString &) {
            ++imports;
            numbers += toImport;
            return true;
        };
    }

    template <typename T> T *W(const char *name) { return Find<T>(page, name); }

    // The queued numbers must be set before the click, because the fake reads toImport while the
    // click is handled.
    void Import(const QStringList &numbers)
    {
        toImport = numbers;
        Click(W<QPushButton>("btnImportNumbers"));
    }

    /// Starts a draw of `count` and lets the display cycle until it has shown `seen` numbers.
    QSet<QString> StartAndWatch(const QString &count, int seen)
    {
        W<QLineEdit>("edtCount")->setText(count);
        Click(W<QPushButton>("btnDo"));
        // Samples the label on every poll of WaitFor and keeps the distinct texts. A seen count
        // larger than the numbers drawn from would only end when WaitFor gives up.
        QSet<QString> shown;
        WaitFor([&] {
            shown.insert(W<QLabel>("lblNumberShow")->text());
            return shown.size() >= seen;
        });
        return shown;
    }

    TGuiTestEnv env;
    TFakeNumberImporter importer;
    TFrmLuckDraw page{&importer};
    QStringList toImport;
    int imports = 0;
};

TEST_F(LuckDrawTest, RefusesADrawWithoutNumbersOrAValidCount)
{
    const struct
    {
        const char *name;
        int numbers;
        const char *count;
        const char *message;
    } cases[] = {
        {"NoNumbers", 0, "5", "请导入要抽奖的手机号码！"},
        {"EmptyCount", 3, "", "请设定中奖号码个数！"},
        {"ZeroCount", 3, "0", "请设定中奖号码个数！"},
        {"CountEqualsNumbers", 3, "3", "中奖号码个数必须小于导入的号码个数！"},
        {"DefaultCountAboveNumbers", 3, "5", "中奖号码个数必须小于导入的号码个数！"},
    };
    // Each refused case must leave the page idle: no draw running, Start shown, result panel
    // hidden and the count still editable.
    for (const auto &c : cases) {
        env.messages.Clear();
        page.SetNumbers(Numbers(c.numbers));
        W<QLineEdit>("edtCount")->setText(QString::fromLatin1(c.count));
        Click(W<QPushButton>("btnDo"));
        EXPECT_EQ(env.messages.AllTexts(), QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_FALSE(page.IsDrawing()) << c.name;
        EXPECT_TRUE(W<QPushButton>("btnDo")->isVisible()) << c.name;
        EXPECT_FALSE(W<QWidget>("pnlDone")->isVisible()) << c.name;
        EXPECT_TRUE(W<QLineEdit>("edtCount")->isEnabled()) << c.name;
    }
    // Only digits can be typed into the count, at most eleven.
    auto *count = W<QLineEdit>("edtCount");
    count->clear();
    // Letters and the dash are refused and input stops at eleven digits: the digits
    // 123456789012345 keep only 12345678901.
    QTest::keyClicks(count, u"1a2-3456789012345"_s);
    EXPECT_EQ(count->text(), u"12345678901"_s);
}

TEST_F(LuckDrawTest, DrawCyclesTheNumbersUntilStoppedThenShowsDistinctWinners)
{
    Import(Numbers(3));
    EXPECT_EQ(W<QListView>("edtNumbers")->model()->rowCount(), 3);
    // After an import the count box holds 5, even with only three numbers.
    EXPECT_EQ(W<QLineEdit>("edtCount")->text(), u"5"_s);

    // Every number comes round on the display, wrapping after the last.
    const QSet<QString> shown = StartAndWatch(u"2"_s, 3);
    const QStringList three = Numbers(3);
    EXPECT_EQ(shown, QSet<QString>(three.begin(), three.end()));
    EXPECT_TRUE(page.IsDrawing());
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), u"抽奖进行中..."_s);
    EXPECT_EQ(W<QLabel>("lblNumberShow")->font().pointSize(), 24);
    EXPECT_TRUE(W<QWidget>("pnlDone")->isVisible());
    EXPECT_FALSE(W<QPushButton>("btnDo")->isVisible());
    EXPECT_TRUE(W<QPushButton>("btnStop")->isVisible());
    EXPECT_FALSE(W<QLineEdit>("edtCount")->isEnabled());
    EXPECT_FALSE(W<QPushButton>("btnImportNumbers")->isEnabled());
    // Nothing to save while the numbers run: a click asks for no file.
    EXPECT_FALSE(W<QPushButton>("btnSave")->isEnabled());
    // The Save button is disabled while drawing, so the click does nothing and no file dialog is
    // requested.
    Click(W<QPushButton>("btnSave"));
    EXPECT_TRUE(env.files.requests.isEmpty());

    Click(W<QPushButton>("btnStop"));
    EXPECT_FALSE(page.IsDrawing());
    // The result box holds the winners joined by commas.
    const QStringList winners = W<QLineEdit>("edtResult")->text().split(u',');
    ASSERT_EQ(winners.size(), 2);
    EXPECT_NE(winners[0], winners[1]);
    for (const QString &w : winners)
        EXPECT_TRUE(three.contains(w)) << w.toStdString();
    EXPECT_EQ(W<QLabel>("lblStatus")->text(), u"抽奖结束"_s);
    EXPECT_TRUE(W<QPushButton>("btnDo")->isVisible());
    EXPECT_FALSE(W<QPushButton>("btnStop")->isVisible());
    EXPECT_TRUE(W<QLineEdit>("edtCount")->isEnabled());
    EXPECT_TRUE(W<QPushButton>("btnSave")->isEnabled());
    EXPECT_TRUE(env.messages.shown.isEmpty());

    // The same seed draws the same winners, whatever the display showed when stopped.
    TFrmLuckDraw again;
    again.SetRandomSeed(2024);
    again.SetNumbers(Numbers(3));
    Find<QLineEdit>(again, "edtCount")->setText(u"2"_s);
    again.btnDoClick();
    again.btnStopClick();
    EXPECT_EQ(Find<QLineEdit>(again, "edtResult")->text(), W<QLineEdit>("edtResult")->text());
}

TEST_F(LuckDrawTest, ManyNumbersGiveTheRequestedCountOfDifferentWinners)
{
    page.SetNumbers(Numbers(2000));
    // Seeing two texts only proves the animation runs; the point is 500 distinct winners out of
    // 2000.
    StartAndWatch(u"500"_s, 2);
    Click(W<QPushButton>("btnStop"));
    const QStringList winners = W<QLineEdit>("edtResult")->text().split(u',');
    EXPECT_EQ(winners.size(), 500);
    EXPECT_EQ(QSet<QString>(winners.begin(), winners.end()).size(), 500);
}

TEST_F(LuckDrawTest, ImportAddsToTheNumbersAndHidesThePreviousResult)
{
    Import(Numbers(4));
    StartAndWatch(u"1"_s, 1);
    // No import while the draw runs.
    Click(W<QPushButton>("btnImportNumbers"));
    EXPECT_EQ(imports, 1);
    Click(W<QPushButton>("btnStop"));
    ASSERT_TRUE(W<QWidget>("pnlDone")->isVisible());

    // The second import adds one number after the four already there, giving five, and hides the
    // old result panel.
    Import({u"13900000000"_s});
    EXPECT_EQ(imports, 2);
    EXPECT_EQ(page.Numbers().size(), 5);
    EXPECT_EQ(page.Numbers().last(), u"13900000000"_s);
    EXPECT_FALSE(W<QWidget>("pnlDone")->isVisible());
}

// A list dropped on the page opens the number import with that file, for every kind of file the
// import reads; other files are not taken.
TEST_F(LuckDrawTest, ADroppedListOpensTheNumberImportWithIt)
{
    // This answer replaces the whole list and records the file, so after all three drops the page
    // holds just the one number.
    QString opened;
    importer.answer = [&](QStringList &numbers, const QString &file) {
        opened = file;
        numbers = QStringList{u"13900000001"_s};
        return true;
    };
    for (const char *name : {"名单.txt", "名单.xls", "名单.XLSX"}) {
        // The files are never created: a drop is taken by its extension alone, in either case, as
        // the upper-case XLSX shows.
        const QString path = QDir::temp().filePath(QString::fromUtf8(name));
        opened.clear();
        ASSERT_TRUE(DropFile(W<QListView>("edtNumbers"), path)) << name;
        EXPECT_TRUE(WaitFor([&] { return !opened.isEmpty(); })) << name;
        EXPECT_EQ(opened, path);
    }
    EXPECT_EQ(page.Numbers(), QStringList{u"13900000001"_s});
    EXPECT_FALSE(DropFile(W<QListView>("edtNumbers"), QDir::temp().filePath(u"照片.png"_s)));
}

TEST_F(LuckDrawTest, SaveWritesTheWinnersLineToTheChosenFile)
{
    page.SetNumbers(Numbers(5));
    StartAndWatch(u"3"_s, 1);
    Click(W<QPushButton>("btnStop"));
    const QString result = W<QLineEdit>("edtResult")->text();

    // The chosen file is queued before the click, because the fake file chooser answers from its
    // queue.
    const QString file = QDir(env.DataDir()).filePath(u"winners.txt"_s);
    env.files.answers << file;
    Click(W<QPushButton>("btnSave"));
    ASSERT_EQ(env.files.requests.size(), 1);
    EXPECT_EQ(env.files.requests[0].caption, u"保存中奖号码到文件..."_s);
    EXPECT_EQ(env.files.requests[0].fileName, u"中奖号码.txt"_s);
    EXPECT_EQ(env.files.requests[0].filter, u"文本文件(*.txt)"_s);
    EXPECT_EQ(env.files.requests[0].defaultSuffix, u"txt"_s);
    // The first save dialog opens in the documents folder.
    EXPECT_EQ(env.files.requests[0].dir, env.DocumentsDir());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), result + u"\r\n"_s);

    // A file that cannot be written says so.
    env.files.answers << QDir(env.DataDir()).filePath(u"missing/winners.txt"_s);
    Click(W<QPushButton>("btnSave"));
    // The dialog starts where the last file went, with the same proposed name.
    EXPECT_EQ(env.files.requests[1].dir, env.DataDir());
    EXPECT_EQ(env.files.requests[1].fileName, u"中奖号码.txt"_s);
    ASSERT_EQ(env.messages.Texts(Kind::Err).size(), 1);
    EXPECT_TRUE(env.messages.Texts(Kind::Err)[0].startsWith(u"保存中奖号码失败>>"_s));

    // A screenshot is saved only when the variable names a folder.
    if (const QString dir = qEnvironmentVariable("TELVORO_SCREENSHOT_DIR"); !dir.isEmpty())
        page.grab().save(QDir(dir).filePath(u"luckdraw.png"_s));
}

TEST_F(LuckDrawTest, PageIsTheWindowsLuckyDrawEntry)
{
    // Installing the page must put it at the index the main window reserves for the lucky draw in
    // its page stack.
    TFormMain form(env.dm(), env.sms());
    TFrmLuckDraw *installed = InstallLuckDraw(form);
    auto *pages = Find<QStackedWidget>(form, "nbClient");
    EXPECT_EQ(pages->indexOf(installed), TFormMain::PageLuckDraw);
}

} // namespace
