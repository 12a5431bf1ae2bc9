// The image button, the service QQ entries and the links the client hands to the desktop.

#include "gui/app/ServiceQQs.h"
#include "gui/app/UrlOpener.h"
#include "gui/widgets/TarnImageButton.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Look = TTarnImageButton::Look;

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
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
    EXPECT_EQ(button.CurrentLook(), Look::Flat);
    EXPECT_EQ(clicks.count(), 1);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.CurrentLook(), Look::Flat);
}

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

} // namespace
