// The field definitions editing session: the checks of a custom field's change in their
// order, titles unique over all of the user's fields, and saving all accepted changes at once
// (or nothing, when the session is dropped).

#include "CustomerTestDb.h"

#include "core/customers/CustomerQuery.h"
#include "core/customers/FieldDefinesEdit.h"

#include <QDate>

#include <utility>

namespace {

class FieldDefinesEditTest : public CustomerDbTest
{
protected:
    int IndexOf(const TFieldDefinesEdit &edit, const QString &field)
    {
        for (int i = 0; i < edit.Rows().size(); ++i) {
            if (edit.Rows().at(i).FieldName == field)
                return i;
        }
        ADD_FAILURE() << field.toStdString();
        return -1;
    }

    QStringList Stored(const QString &field)
    {
        Statement q(dm->Db(), QStringLiteral("select Title,IsUsed,IsDisplay,IsAutoRemind from FieldDefines "
                                             "where FieldName=? and UserId=?"));
        q.bind(1, field);
        q.bind(2, qint64(dm->UserId));
        if (!q.step())
            return {};
        return {q.columnText(0), q.columnText(1), q.columnText(2), q.columnText(3)};
    }
};

TEST_F(FieldDefinesEditTest, ChecksACustomFieldsChangeInOrder)
{
    TFieldDefinesEdit edit(*dm);
    ASSERT_TRUE(edit.Load());
    ASSERT_EQ(edit.Rows().size(), 33);

    struct Case
    {
        const char *name;
        const char *field;
        QString title;
        bool used, shown, remind;
        QString expected;
    };
    const QString ok;
    const Case cases[] = {
        {"empty title before everything", "CustomField1", QString(), false, true, true, TFieldDefinesEdit::EmptyTitleText()},
        {"shown but off", "CustomField1", QStringLiteral("会员号"), false, true, true,
         TFieldDefinesEdit::ShownButUnusedText()},
        {"reminder but off", "CustomField11", QStringLiteral("入会日"), false, false, true,
         TFieldDefinesEdit::RemindButUnusedText()},
        {"reminder on a text field", "CustomField1", QStringLiteral("会员号"), true, true, true,
         TFieldDefinesEdit::RemindNotDateText()},
        {"title of another custom field", "CustomField1", QStringLiteral("文本字段2"), true, true, false,
         TFieldDefinesEdit::DuplicateTitleText()},
        {"title of a standard field", "CustomField1", QStringLiteral("手机号码"), true, true, false,
         TFieldDefinesEdit::DuplicateTitleText()},
        {"own title", "CustomField1", QStringLiteral("文本字段1"), true, true, false, ok},
        {"switched on and shown at once", "CustomField2", QStringLiteral("会员 'VIP'"), true, true, false, ok},
        {"date field with reminder", "CustomField11", QStringLiteral("入会日"), true, true, true, ok},
        {"standard fields pass unchecked", "Name", QStringLiteral("ignored"), false, true, true, ok},
    };
    for (const Case &c : cases) {
        const int i = IndexOf(edit, QString::fromLatin1(c.field));
        TFieldDefineRow row = edit.Rows().at(i);
        row.Title = c.title;
        row.IsUsed = c.used ? QStringLiteral("1") : QStringLiteral("0");
        row.IsDisplay = c.shown ? QStringLiteral("1") : QStringLiteral("0");
        row.IsAutoRemind = c.remind ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_EQ(edit.Check(i, row), c.expected) << c.name;
    }
}

TEST_F(FieldDefinesEditTest, SavesAcceptedChangesTogetherAndDropsRefusedOnes)
{
    const QStringList before = Stored(QStringLiteral("CustomField1"));
    {
        TFieldDefinesEdit dropped(*dm);
        ASSERT_TRUE(dropped.Load());
        TFieldDefineRow row = dropped.Rows().at(IndexOf(dropped, QStringLiteral("CustomField1")));
        row.Title = QStringLiteral("会员号");
        ASSERT_TRUE(dropped.Post(IndexOf(dropped, QStringLiteral("CustomField1")), row));
        // never saved: the table keeps its rows
    }
    EXPECT_EQ(Stored(QStringLiteral("CustomField1")), before);

    TFieldDefinesEdit edit(*dm);
    ASSERT_TRUE(edit.Load());
    const int one = IndexOf(edit, QStringLiteral("CustomField1"));
    const int two = IndexOf(edit, QStringLiteral("CustomField2"));
    const int name = IndexOf(edit, QStringLiteral("Name"));
    QString refusal;
    auto post = [&edit, &refusal](int i, const QString &title, bool on) {
        TFieldDefineRow row = edit.Rows().at(i);
        row.Title = title;
        row.IsUsed = row.IsDisplay = on ? QStringLiteral("1") : QStringLiteral("0");
        refusal.clear();
        return edit.Post(i, row, &refusal);
    };
    // The two custom fields swap their titles through a third one.
    EXPECT_TRUE(post(one, QStringLiteral("临时"), true)) << refusal.toStdString();
    EXPECT_TRUE(post(two, QStringLiteral("文本字段1"), true)) << refusal.toStdString();
    EXPECT_TRUE(post(one, QStringLiteral("文本字段2"), true)) << refusal.toStdString();
    // A refused change leaves the row as it was.
    EXPECT_FALSE(post(two, QString(), false));
    EXPECT_EQ(refusal, TFieldDefinesEdit::EmptyTitleText());
    // A row that does not exist is refused, not reported as taken.
    EXPECT_FALSE(edit.Post(int(edit.Rows().size()), edit.Rows().at(one)));
    // A standard field keeps its title; only whether it is shown changes.
    EXPECT_TRUE(post(name, QStringLiteral("别名"), false)) << refusal.toStdString();
    EXPECT_EQ(edit.Rows().at(name).Title, QStringLiteral("姓名"));

    EXPECT_EQ(Stored(QStringLiteral("CustomField1")), before); // nothing written before Save
    ASSERT_TRUE(edit.Save()) << edit.LastError().toStdString();
    EXPECT_EQ(Stored(QStringLiteral("CustomField1")),
              (QStringList{QStringLiteral("文本字段2"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(Stored(QStringLiteral("CustomField2")),
              (QStringList{QStringLiteral("文本字段1"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(Stored(QStringLiteral("Name")),
              (QStringList{QStringLiteral("姓名"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0")}));
    // The other user's definitions are untouched.
    SignIn(2);
    EXPECT_EQ(Stored(QStringLiteral("CustomField1")), before);
}

// A custom date field switched on needs its day index, which the dialog builds off the window's
// thread once the definitions are saved: only the user's switched-on custom date fields
// without one are listed, a stop inside a build leaves no half index and says nothing, and a
// built index is not listed again.
TEST_F(FieldDefinesEditTest, ADateFieldSwitchedOnListsItsDayIndexUntilItIsBuilt)
{
    // Enough customers that building one index takes many steps of the engine.
    {
        Transaction tx(dm->Db());
        Statement add(dm->Db(), QStringLiteral("insert into CustomerInfo (UserId,TypeId,MobileNumber,CustomField11,"
                                               "CustomField12) values(1,?,?,?,?)"));
        for (int i = 0; i < 5000; ++i) {
            add.bind(1, root);
            add.bind(2, QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
            add.bind(3, QDate(2000, 1, 1).addDays(i).toString(u"yyyy-MM-dd"));
            add.bind(4, QDate(1990, 1, 1).addDays(i).toString(u"yyyy-MM-dd"));
            ASSERT_TRUE(add.exec()) << add.errorText().toStdString();
        }
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(MissingDayIndexes(*dm), QStringList());
    TFieldDefinesEdit edit(*dm);
    ASSERT_TRUE(edit.Load());
    // A text field and two date fields switched on; the other user switches on a third.
    for (const char *field : {"CustomField1", "CustomField11", "CustomField12"}) {
        const int i = IndexOf(edit, QString::fromLatin1(field));
        TFieldDefineRow row = edit.Rows().at(i);
        row.IsUsed = QStringLiteral("1");
        ASSERT_TRUE(edit.Post(i, row));
    }
    ASSERT_TRUE(edit.Save()) << edit.LastError().toStdString();
    const QStringList dates{QStringLiteral("CustomField11"), QStringLiteral("CustomField12")};
    EXPECT_EQ(MissingDayIndexes(*dm), dates);
    SignIn(2);
    EXPECT_EQ(MissingDayIndexes(*dm), QStringList());
    SignIn(1);

    QString error;
    int asked = 0;
    EXPECT_TRUE(BuildDayIndexes(dm->DatabaseFile(), dates, [&](qint64, qint64) { return ++asked < 3; }, &error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(asked, 3) << "stopped between fields, not inside the first";
    EXPECT_EQ(MissingDayIndexes(*dm), dates);

    QList<std::pair<qint64, qint64>> reported;
    EXPECT_TRUE(BuildDayIndexes(
        dm->DatabaseFile(), dates,
        [&](qint64 done, qint64 total) {
            reported.append({done, total});
            return true;
        },
        &error))
        << error.toStdString();
    EXPECT_EQ(MissingDayIndexes(*dm), QStringList());
    EXPECT_EQ(reported.value(0), (std::pair<qint64, qint64>(0, 2)));
    EXPECT_EQ(reported.constLast(), (std::pair<qint64, qint64>(2, 2)));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CustomerInfo indexed by Idx_CustomerDay_CustomField12 "
                                    "where UserId=1 and substr(CustomField12,6,5)='01-01' and ") +
                     DateIsSetCondition(QStringLiteral("CustomField12"))),
              Scalar(QStringLiteral("select count(*) from CustomerInfo where UserId=1 and "
                                    "substr(CustomField12,6,5)='01-01' and CustomField12<>''")));
}

} // namespace
