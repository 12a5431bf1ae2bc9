// What a new user meets in the first minutes: the migration window, exact captions, Qt's own
// texts in Chinese, and a main window whose pages fit a small laptop screen.

#include "gui/GuiTestEnv.h"
#include "gui/SignedInWindow.h"

#include "gui/app/AppSetup.h"
#include "gui/app/FormMain.h"
#include "gui/app/FormUpdate.h"
#include "gui/customers/CustomerPage.h"
#include "gui/records/RecordsPage.h"
#include "gui/reminders/PromptPage.h"
#include "gui/sending/FrmSendSmsVar.h"
#include "gui/sending/SendPage.h"
#include "gui/tools/ToolPages.h"

#include "core/db/Database.h"
#include "core/db/Migration.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <iterator>

#include <gtest/gtest.h>

namespace {

QString ShotDir()
{
    return qEnvironmentVariable("TELVORO_SCREENSHOT_DIR");
}

void Shot(QWidget &w, const QString &name)
{
    if (const QString dir = ShotDir(); !dir.isEmpty()) {
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(name));
    }
}

// An old unencrypted file with enough rows that copying them takes a while.
void WriteOldPlainFile(const QString &dbFile, int customers)
{
    Database old;
    ASSERT_TRUE(old.open(dbFile, QString()));
    ASSERT_TRUE(old.exec(QStringLiteral("CREATE TABLE CustomerInfo (ID integer PRIMARY KEY, TypeId integer, "
                                        "Name NVARCHAR(20), MobileNumber VARCHAR(24), UserId integer)")));
    Transaction txn(old);
    Statement insert(old, QStringLiteral("insert into CustomerInfo (TypeId,Name,MobileNumber,UserId) values(1,?,?,1)"));
    for (int i = 0; i < customers; ++i) {
        ASSERT_TRUE(insert.bind(1, QStringLiteral("客户%1").arg(i)) &&
                    insert.bind(2, QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))) && insert.exec());
    }
    ASSERT_TRUE(txn.commit());
}

TEST(FormUpdateTest, MigrationRunsOnAWorkerWhileTheWindowPaintsItsProgress)
{
    QTemporaryDir dir;
    const int customers = 60000;
    WriteOldPlainFile(dir.filePath(QStringLiteral("msgkeep.db")), customers);
    ASSERT_TRUE(DatabaseNeedsMigration(dir.path()));

    // Samples the window from this thread's event loop while the copy runs: with the copy on
    // this thread the timer would not fire before the end.
    QStringList seen;
    bool shot = false;
    QTimer sampler;
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TFormUpdate *>(w);
            if (!form || !form->isVisible())
                continue;
            const QString text = form->ProgressText();
            if (seen.isEmpty() || seen.constLast() != text)
                seen << text;
            if (!shot && text.startsWith(QStringLiteral("1/1(")) &&
                text != QStringLiteral("1/1(%1/%1)").arg(customers)) {
                Shot(*form, QStringLiteral("migration-midway.png"));
                shot = true;
            }
        }
    });
    sampler.start();
    QString error;
    EXPECT_TRUE(TFormUpdate::RunMigration(dir.path(), &error)) << error.toStdString();
    sampler.stop();

    ASSERT_FALSE(seen.isEmpty()) << "the event loop never ran while the window was shown";
    EXPECT_GE(seen.size(), 2) << "the progress never moved on screen";
    EXPECT_FALSE(DatabaseNeedsMigration(dir.path()));
    TDataModule1 dm(dir.path());
    ASSERT_TRUE(dm.IsOpen());
    Statement count(dm.Db(), QStringLiteral("select count(*) from CustomerInfo"));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), customers);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TFormUpdate *>(w), nullptr) << "the window is gone afterwards";
}

// A newer version's indexes over a file full of customers are built behind the progress window,
// not while the start seems to hang; a new file gets its indexes at once and shows nothing.
TEST(FormUpdateTest, IndexesMissingFromAFullFileAreBuiltBehindTheWindow)
{
    QTemporaryDir dir;
    const auto indexNames = [&](Database &db) {
        QStringList names;
        Statement select(db, QStringLiteral("select name from sqlite_master where type='index' and name like 'Idx_Customer%'"));
        while (select.step())
            names << select.columnText(0);
        names.sort();
        return names;
    };
    QStringList expected;
    {
        TDataModule1 dm(dir.path());
        ASSERT_TRUE(dm.IsOpen());
        expected = indexNames(dm.Db());
        ASSERT_TRUE(expected.contains(QStringLiteral("Idx_CustomerDay_Birthday")));
        Transaction txn(dm.Db());
        Statement insert(dm.Db(), QStringLiteral("insert into CustomerInfo (TypeId,Name,MobileNumber,Birthday,UserId) values(1,'客户',?,'1990-05-06',1)"));
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(insert.bind(1, QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))) && insert.exec());
        for (const QString &name : expected)
            ASSERT_TRUE(dm.Db().exec(QStringLiteral("drop index [%1]").arg(name)));
        ASSERT_TRUE(txn.commit());
    }

    DeferIndexBuilds(true);
    const auto undefer = qScopeGuard([] { DeferIndexBuilds(false); });
    {
        TDataModule1 dm(dir.path());
        ASSERT_TRUE(dm.IsOpen());
        EXPECT_EQ(indexNames(dm.Db()), QStringList()) << "opening built the indexes of a full table itself";
    }
    ASSERT_TRUE(IndexBuildsPending());
    bool shown = false;
    QTimer sampler;
    sampler.setInterval(1);
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            shown = shown || (qobject_cast<TFormUpdate *>(w) && w->isVisible());
    });
    sampler.start();
    QString error;
    EXPECT_TRUE(TFormUpdate::RunIndexBuild(dir.path(), &error)) << error.toStdString();
    sampler.stop();
    EXPECT_TRUE(shown) << "the event loop never ran while the window was shown";
    EXPECT_FALSE(IndexBuildsPending());
    TDataModule1 dm(dir.path());
    EXPECT_EQ(indexNames(dm.Db()), expected);

    QTemporaryDir fresh;
    TDataModule1 newFile(fresh.path());
    EXPECT_FALSE(IndexBuildsPending()) << "a new file would show the window for nothing";
    EXPECT_EQ(indexNames(newFile.Db()), expected);
}

TEST(FirstRunTest, WindowTitlesAreTheExactCaptions)
{
    TGuiTestEnv env;
    const QString displayName = QGuiApplication::applicationDisplayName();
    SetApplicationTitle(QStringLiteral("我的短信"));
    // The window system appends Qt's application display name to every title ("警告 — 我的
    // 短信"); the title must not become it.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), displayName);
    TFormMain form(env.dm(), env.sms());
    ASSERT_TRUE(StartSignedIn(form));
    form.show();
    ASSERT_TRUE(form.windowHandle());
    EXPECT_EQ(form.windowHandle()->title(), QStringLiteral("我的短信"));
    SetApplicationTitle(QStringLiteral("Telvoro"));
    form.hide();
}

TEST(FirstRunTest, QtsOwnTextsAreChinese)
{
    QTranslator *translator = InstallQtTranslations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "qt6-translations-l10n is not installed";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    // The backup chooser: a save dialog with the overwrite question.
    QTemporaryDir dir;
    QFileDialog dialog(nullptr, QStringLiteral("备份数据库到..."), dir.path(), QStringLiteral("数据库文件(*.db)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.resize(640, 420);
    dialog.show();
    const auto texts = [&dialog] {
        QStringList all;
        for (const QPushButton *b : dialog.findChildren<QPushButton *>())
            all << b->text();
        return all.join(QLatin1Char('|'));
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("保存"))) << texts.toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Cancel"))) << texts.toStdString();
    Shot(dialog, QStringLiteral("file-dialog-zh.png"));
    dialog.hide();
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// The main window with every page, as the program builds it.
struct TFullWindow
{
    explicit TFullWindow(TGuiTestEnv &env)
        : form(env.dm(), env.sms())
    {
        InstallSendSmsNormal(form, env.dm(), env.sms());
        InstallFrmCustomer(form, env.dm());
        InstallFrmPrompt(form, env.dm(), env.sms());
        InstallSmsRecords(form, env.dm(), env.sms());
        InstallSendSmsVar(form, env.dm(), env.sms());
        InstallLuckDraw(form);
    }
    TFormMain form;
};

class LayoutTest : public ::testing::TestWithParam<QSize>
{
protected:
    // The window keeps its size, its status bar inside it, and the page's far corner can be
    // scrolled to.
    static void ExpectReachable(TFormMain &form, QScrollArea &scroll, const QSize &size)
    {
        EXPECT_EQ(form.size(), size);
        EXPECT_LE(form.statusBar()->geometry().bottom(), form.height());
        const QWidget *page = scroll.widget();
        EXPECT_GE(scroll.viewport()->width() + scroll.horizontalScrollBar()->maximum(), page->minimumSizeHint().width());
        EXPECT_GE(scroll.viewport()->height() + scroll.verticalScrollBar()->maximum(), page->minimumSizeHint().height());
    }

    // At the common laptop sizes no page should need the scroll bars at all: a send button or a
    // grid that has to be scrolled to is usable but not pleasant.
    static void ExpectNoScrolling(QScrollArea &scroll, const QString &page)
    {
        EXPECT_EQ(scroll.horizontalScrollBar()->maximum(), 0)
            << page.toStdString() << " needs " << scroll.widget()->minimumSizeHint().width() << " pixels of width, "
            << scroll.viewport()->width() << " are left";
        EXPECT_EQ(scroll.verticalScrollBar()->maximum(), 0)
            << page.toStdString() << " needs " << scroll.widget()->minimumSizeHint().height()
            << " pixels of height, " << scroll.viewport()->height() << " are left";
    }

    // Every control of the page lies inside the window (none cut off at the right or bottom).
    static void ExpectButtonsInside(TFormMain &form, QWidget &page, const QString &name)
    {
        for (QAbstractButton *b : page.findChildren<QAbstractButton *>()) {
            if (!b->isVisibleTo(&form) || !b->isVisible() || b->width() == 0 || b->height() == 0)
                continue;
            const QRect r(b->mapTo(&form, QPoint(0, 0)), b->size());
            EXPECT_TRUE(form.rect().contains(r))
                << name.toStdString() << ": " << b->objectName().toStdString() << " at " << r.x() << "," << r.y()
                << " " << r.width() << "x" << r.height();
        }
    }
};

// A first start on a 1024x700 laptop screen (and on 1366x768 less a task bar) opens the window
// at the size it picks for that screen, whole on it: the menus, the toolbar and the status bar
// stay on the screen, and no page, the sending tabs with the customer-group panel open
// included, needs a scroll bar.
TEST_P(LayoutTest, EveryPageFitsTheScreen)
{
    TGuiTestEnv env;
    TFullWindow full(env);
    TFormMain &form = full.form;
    ASSERT_TRUE(StartSignedIn(form));
    const QRect screen(QPoint(0, 0), GetParam());
    form.RestoreWindowState(screen);
    form.show();
    const QSize size = TFormMain::StartupSize(GetParam());
    EXPECT_GE(size.width(), qMin(1024, screen.width()));
    EXPECT_GE(size.height(), qMin(700, screen.height()));
    ASSERT_TRUE(WaitFor([&] { return form.size() == size; }))
        << "the window refuses " << size.width() << "x" << size.height() << "; its minimum is "
        << form.minimumSizeHint().width() << "x" << form.minimumSizeHint().height();
    auto *scroll = form.findChild<QScrollArea *>(QStringLiteral("sbClient"));
    ASSERT_TRUE(scroll);
    if (const QString expected = qEnvironmentVariable("TELVORO_EXPECT_PIXEL_RATIO"); !expected.isEmpty()) {
        ASSERT_EQ(form.devicePixelRatioF(), expected.toDouble()) << "the screen of that ratio was not set up";
    }
    const QString ratio = QStringLiteral("@%1x").arg(form.devicePixelRatioF());
    const auto check = [&](const QString &name) {
        QApplication::processEvents();
        ExpectReachable(form, *scroll, size);
        ExpectNoScrolling(*scroll, name);
        ExpectButtonsInside(form, *scroll->widget(), name);
        Shot(form, QStringLiteral("main-%1x%2%3-%4.png").arg(size.width()).arg(size.height()).arg(ratio, name));
    };
    // One name per page: a page added without a name here fails to build instead of reading
    // past the end of the list.
    const char *const names[] = {"prompt", "sendsms", "customer", "smsrecords", "luckdraw", "statistics"};
    static_assert(std::size(names) == TFormMain::PageCount);
    for (int i = 0; i < TFormMain::PageCount; ++i) {
        form.Navigate(static_cast<TFormMain::TPageIndex>(i));
        const QString name = QString::fromLatin1(names[i]);
        if (i != TFormMain::PageSendSms) {
            check(name);
            continue;
        }
        for (int tab = 0; tab < 2; ++tab) {
            form.SendTabs()->setCurrentIndex(tab);
            check(name + QStringLiteral("-tab%1").arg(tab));
            form.ShowCustomersPanel();
            check(name + QStringLiteral("-tab%1-customers").arg(tab));
            form.findChild<QWidget *>(QStringLiteral("pnlCustomers"))->hide();
        }
        form.SendTabs()->setCurrentIndex(0);
    }
    form.hide();
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest, ::testing::Values(QSize(1024, 700), QSize(1366, 728)),
                         [](const auto &info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

} // namespace
