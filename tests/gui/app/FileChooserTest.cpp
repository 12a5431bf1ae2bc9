// Where file dialogs start and what they propose: the last folder of each dialog, kept in the
// system parameters, else the caller's folder, else the documents folder.

#include "gui/GuiTestEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class FileChooserTest : public ::testing::Test
{
protected:
    QString Folder(const QString &name)
    {
        QDir(env.DataDir()).mkpath(name);
        return QDir(env.DataDir()).filePath(name);
    }

    static TFileChooser::Request Ask(const QString &key, const QString &fileName = QString(),
                                     const QString &dir = QString())
    {
        TFileChooser::Request request;
        request.key = key;
        request.caption = QStringLiteral("选择文件...");
        request.fileName = fileName;
        request.dir = dir;
        return request;
    }

    const TFileChooser::Request &Asked() const { return env.files.requests.constLast(); }

    TGuiTestEnv env;
    TFileChooser &chooser = TFileChooser::Instance();
};

TEST_F(FileChooserTest, EachDialogStartsInTheFolderItUsedLast)
{
    const QString exports = Folder(QStringLiteral("导出"));
    const QString other = Folder(QStringLiteral("other"));

    // Nothing remembered: the documents folder, with the proposed name alone.
    chooser.SaveFileName(nullptr, Ask(QStringLiteral("Export"), QStringLiteral("Top.xlsx")));
    EXPECT_EQ(Asked().dir, env.DocumentsDir());
    EXPECT_EQ(Asked().fileName, QStringLiteral("Top.xlsx"));

    // A cancelled dialog remembers nothing.
    chooser.SaveFileName(nullptr, Ask(QStringLiteral("Export"), QStringLiteral("Top.xlsx")));
    EXPECT_EQ(Asked().dir, env.DocumentsDir());

    env.files.answers << exports + QStringLiteral("/mine.xlsx");
    EXPECT_EQ(chooser.SaveFileName(nullptr, Ask(QStringLiteral("Export"), QStringLiteral("Top.xlsx"))),
              exports + QStringLiteral("/mine.xlsx"));
    chooser.SaveFileName(nullptr, Ask(QStringLiteral("Export"), QStringLiteral("Top.xlsx")));
    EXPECT_EQ(Asked().dir, exports);
    EXPECT_EQ(Asked().fileName, QStringLiteral("Top.xlsx"));

    // Another dialog keeps its own folder; a caller's folder is used until it has one.
    chooser.OpenFileName(nullptr, Ask(QStringLiteral("Restore"), QString(), other));
    EXPECT_EQ(Asked().dir, other);
    chooser.OpenFileName(nullptr, Ask(QStringLiteral("Import")));
    EXPECT_EQ(Asked().dir, env.DocumentsDir());

    // Kept in the database, so a restarted program starts there too.
    env.ReopenDatabase();
    chooser.SaveFileName(nullptr, Ask(QStringLiteral("Export")));
    EXPECT_EQ(Asked().dir, exports);
    EXPECT_EQ(env.dm().GetSystemParamStr(TFileChooser::ParamName(QStringLiteral("Export")), QString()),
              exports + QStringLiteral("/mine.xlsx"));

    // A remembered folder that is gone falls back as if none were remembered.
    QDir(exports).removeRecursively();
    chooser.SaveFileName(nullptr, Ask(QStringLiteral("Export"), QString(), other));
    EXPECT_EQ(Asked().dir, other);
}

TEST_F(FileChooserTest, OpenProposesTheLastFileWhileItIsThere)
{
    const QString folder = Folder(QStringLiteral("in"));
    const QString file = folder + QStringLiteral("/客户.xlsx");
    QFile(file).open(QIODevice::WriteOnly);
    env.files.answers << file;
    chooser.OpenFileName(nullptr, Ask(QStringLiteral("Import")));

    chooser.OpenFileName(nullptr, Ask(QStringLiteral("Import")));
    EXPECT_EQ(Asked().dir, folder);
    EXPECT_EQ(Asked().fileName, QStringLiteral("客户.xlsx"));

    QFile::remove(file);
    chooser.OpenFileName(nullptr, Ask(QStringLiteral("Import")));
    EXPECT_EQ(Asked().dir, folder);
    EXPECT_TRUE(Asked().fileName.isEmpty());
}

TEST_F(FileChooserTest, ProposedNamesHoldNoFolder)
{
    // A group title becomes a file name: characters no file name may hold become "_".
    const struct
    {
        QString given;
        QString proposed;
    } cases[] = {
        {QStringLiteral("Top.xlsx"), QStringLiteral("Top.xlsx")},
        {QStringLiteral("华东/上海.xlsx"), QStringLiteral("华东_上海.xlsx")},
        {QStringLiteral("a\\b:c*?\"<>|.txt"), QStringLiteral("a_b_c______.txt")},
        {QStringLiteral(" 中奖号码.txt "), QStringLiteral("中奖号码.txt")},
    };
    for (const auto &c : cases) {
        chooser.SaveFileName(nullptr, Ask(QStringLiteral("Names"), c.given));
        EXPECT_EQ(Asked().fileName, c.proposed) << c.given.toStdString();
        EXPECT_TRUE(QDir::isAbsolutePath(Asked().dir));
    }
}

// A file whose extension the caller did not foresee can still be opened; a save dialog keeps
// the caller's filter, so the default extension still applies.
TEST_F(FileChooserTest, OpenDialogsEndWithAllFiles)
{
    const QString all = QStringLiteral("所有文件(*)");
    const struct
    {
        bool open;
        QString filter;
        QString shown;
    } cases[] = {
        {true, QStringLiteral("文本文件(*.txt)"), QStringLiteral("文本文件(*.txt);;所有文件(*)")},
        {true, QStringLiteral("Excel文件(*.xlsx);;文本文件(*.txt)"),
         QStringLiteral("Excel文件(*.xlsx);;文本文件(*.txt);;所有文件(*)")},
        {true, QStringLiteral("数据库文件(*.db);;所有文件(*)"), QStringLiteral("数据库文件(*.db);;所有文件(*)")},
        {true, QString(), all},
        {false, QStringLiteral("数据库文件(*.db)"), QStringLiteral("数据库文件(*.db)")},
    };
    for (const auto &c : cases) {
        TFileChooser::Request request = Ask(QStringLiteral("Filters"));
        request.filter = c.filter;
        if (c.open)
            chooser.OpenFileName(nullptr, request);
        else
            chooser.SaveFileName(nullptr, request);
        EXPECT_EQ(Asked().filter, c.shown) << c.filter.toStdString();
    }
}

} // namespace
