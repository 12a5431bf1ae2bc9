// The image button, the service QQ entries, the links the client hands to the desktop and the
// message boxes.

#include "gui/app/ServiceQQs.h"
#include "gui/app/UrlOpener.h"
#include "gui/widgets/TarnImageButton.h"
#include "gui/GuiTestEnv.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Look = TTarnImageButton::Look;

// A 77 by 22 picture on a 77-wide button gives a height of picture plus 4 plus text height; for a
// 16-pixel font that is 42, with the text rect at y = 42 - 3 - 16 = 23, 75 wide from x = 1, and
// the picture running from y = 1 to y = 22.
TEST(TarnImageButton, LoadingAPictureFitsTheHeightWithAndWithoutText)
{
    TTarnImageButton button;
    button.setFixedWidth(77);
    button.SetText(QStringLiteral("售前"));
    QPixmap picture(77, 22);
    picture.fill(Qt::blue);
    button.SetPicture(picture);
    const int textHeight = button.fontMetrics().height();
    EXPECT_EQ(button.height(), 22 + 4 + textHeight);
    EXPECT_EQ(button.TextRect(), QRect(1, button.height() - 3 - textHeight, 75, textHeight));
    EXPECT_EQ(button.PictureRect().top(), 1);
    EXPECT_EQ(button.PictureRect().bottom(), button.TextRect().top() - 1);

    // Hiding the text drops the text height and leaves a null text rect.
    button.SetShowText(false);
    EXPECT_EQ(button.height(), 22 + 4);
    EXPECT_TRUE(button.TextRect().isNull());
}

TEST(TarnImageButton, FrameFollowsThePointerAndAClickNeedsAReleaseInside)
{
    TTarnImageButton button;
    button.resize(60, 40);
    button.show();
    QSignalSpy clicks(&button, &TTarnImageButton::clicked);
    EXPECT_EQ(button.CurrentLook(), Look::Flat);

    // A real pointer is not available, so the enter event is sent directly.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.CurrentLook(), Look::Raised);

    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(button.CurrentLook(), Look::Sunken);
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(button.CurrentLook(), Look::Raised);
    EXPECT_EQ(clicks.count(), 1);

    // Pressed inside, dragged out and released: flat again and no click.
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The release at x = 200 falls outside the 60-wide button, so no click is counted.
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    EXPECT_EQ(button.CurrentLook(), Look::Flat);
    EXPECT_EQ(clicks.count(), 1);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.CurrentLook(), Look::Flat);
}

// Empty entries are skipped, only the first "=" splits, the trailing blank is trimmed from
// "b=20002 ", and an entry without "=" has an empty label.
TEST(ServiceQQs, EntriesSplitAtTheFirstEqualsSign)
{
    const QList<TServiceQQ> entries =
        ParseServiceQQs({QStringLiteral("售前=10001"), QString(), QStringLiteral("a=b=20002 "), QStringLiteral("30003")});
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].label, QStringLiteral("售前"));
    EXPECT_EQ(entries[0].number, QStringLiteral("10001"));
    EXPECT_EQ(entries[1].label, QStringLiteral("a"));
    EXPECT_EQ(entries[1].number, QStringLiteral("b=20002"));
    EXPECT_TRUE(entries[2].label.isEmpty());
    EXPECT_EQ(entries[2].number, QStringLiteral("30003"));
}

// The number fills uin as a single value: "&" and "=" are percent-encoded, so it cannot add keys,
// and Site and Menu follow in that order.
TEST(ServiceQQs, ChatLinkKeepsItsKeysInOrderAndTheNumberAsOneValue)
{
    struct
    {
        QString number;
        QString link;
    } const cases[] = {
        {QStringLiteral("10001"), QStringLiteral("tencent://message/?uin=10001&Site=-&Menu=yes")},
        {QStringLiteral("1&Menu=no"), QStringLiteral("tencent://message/?uin=1%26Menu%3Dno&Site=-&Menu=yes")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QQChatUrl(c.number).toString(QUrl::FullyEncoded), c.link) << c.number.toStdString();
}

// The database engine's English texts never reach a box: the user reads what happened and what
// to do, once, and the log keeps the engine's words.
TEST(MessageBoxes, TheEngineTextIsSaidInWordsWithWhatToDo)
{
    TGuiTestEnv env;
    const QString damaged = QStringLiteral("数据库文件已损坏。请在“数据”菜单中用“恢复数据库”恢复最近的备份（备份在数据文件夹的 dbbacks 中）。");
    QString pages;
    // Builds 98 extra "Page N" lines, so the damaged-database case also covers a long engine text.
    for (int i = 2; i < 100; ++i)
        pages += QStringLiteral("\nPage %1 is never used").arg(i);
    const struct
    {
        QString shown;
        QString seen;
    } cases[] = {
        {QStringLiteral("操作数据库出错>>database is locked"),
         QStringLiteral("操作数据库出错>>数据库正被另一个程序使用（可能是命令行工具或另一个窗口正在写入），请稍后再试。")},
        {QStringLiteral("保存客户失败！\r\n(attempt to write a readonly database)"),
         QStringLiteral("保存客户失败！\r\n数据库文件只读，无法保存。请检查当前用户能否写入数据文件夹。")},
        {QStringLiteral("操作数据库出错>>cannot commit: database or disk is full"),
         QStringLiteral("操作数据库出错>>磁盘空间不足，无法保存。请清理磁盘空间后再试。")},
        {QStringLiteral("操作数据库出错>>*** in database main ***") + pages, QStringLiteral("操作数据库出错>>") + damaged},
        {QStringLiteral("数据库文件已损坏，本次不发送。请用“恢复数据库”恢复最近的备份后再发送。\r\n(file is not a database)"),
         QStringLiteral("数据库文件已损坏，本次不发送。请用“恢复数据库”恢复最近的备份后再发送。")},
        {QStringLiteral("请输入帐号！"), QStringLiteral("请输入帐号！")},
    };
    // The prefix before ">>" is kept and the English part after it is replaced; a parenthesised
    // engine text after a line break is replaced or dropped; a plain text passes unchanged.
    for (const auto &c : cases) {
        env.messages.Clear();
        MsgErr(c.shown);
        EXPECT_EQ(env.messages.AllTexts(), QStringList{c.seen}) << c.shown.left(60).toStdString();
    }
}

// A box stands in the middle of the program's window, also when no window is active (no window
// manager, or the program is in the background).
TEST(MessageBoxes, ABoxIsCentredOnTheWindow)
{
    QMainWindow window;
    window.setGeometry(300, 200, 900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // As on a desktop without a window manager, or with the program in the background.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr) << "the case needs a window that is not active";
    QPoint centre;
    // MsgInfo blocks in the box's own loop, so the timer fires inside it, records the box's centre
    // and accepts it so that MsgInfo returns.
    QTimer::singleShot(50, &window, [&centre] {
        QMessageBox *box = nullptr;
        WaitFor([&box] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                    box = b;
            }
            return box != nullptr;
        });
        // If no box is found, centre stays at (0, 0) and the check below fails.
        if (!box)
            return;
        centre = box->frameGeometry().center();
        box->accept();
    });
    MsgInfo(QStringLiteral("备份完成！"));
    // Allows four pixels in total along both axes between the two centres.
    EXPECT_LE((centre - window.frameGeometry().center()).manhattanLength(), 4)
        << centre.x() << "," << centre.y();
}

} // namespace
