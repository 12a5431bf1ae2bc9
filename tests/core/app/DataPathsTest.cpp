#include "core/app/DataPaths.h"
#include "core/db/DataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Which folder a program keeps its data in when nothing overrides it: beside itself only when
// it runs from a writable folder that is not part of an installation, wherever that was
// installed to.
TEST(DataPathsTest, DefaultFolderIsBesideTheProgramOnlyForAPortableCopy)
{
    QTemporaryDir tmp;
    const QString portable = tmp.filePath(QStringLiteral("portable"));
    const QString installed = tmp.filePath(QStringLiteral("usr/bin"));
    const QString relocated = tmp.filePath(QStringLiteral("home/me/apps/telvoro/bin"));
    const QString readOnly = tmp.filePath(QStringLiteral("readonly"));
    for (const QString &d : {portable, installed, relocated, readOnly})
        QDir().mkpath(d);
    for (const QString &bin : {installed, relocated}) {
        const QString marker = TDataPaths::InstallMarker(bin);
        ASSERT_TRUE(marker.startsWith(QFileInfo(bin).path())) << marker.toStdString();
        QDir().mkpath(QFileInfo(marker).path());
        QFile f(marker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    const bool root = QFileInfo(readOnly).isWritable(); // root writes everywhere

    const struct
    {
        const char *what;
        QString programDir;
        QString expected;
    } cases[] = {
        {"portable copy or build tree", portable, portable},
        {"installed, writable (run as root)", installed, TDataPaths::UserDataDir()},
        {"installed, the folder written differently", installed + QStringLiteral("/../bin/"),
         TDataPaths::UserDataDir()},
        {"installed into a folder of the user's", relocated, TDataPaths::UserDataDir()},
        {"program folder read-only", readOnly, root ? readOnly : TDataPaths::UserDataDir()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TDataPaths::DefaultDir(c.programDir), c.expected) << c.what;
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(DataPathsTest, UserFolderIsTheSameForEveryProgramName)
{
    const QString before = TDataPaths::UserDataDir();
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("telvoro-cli"));
    EXPECT_EQ(TDataPaths::UserDataDir(), before);
    QCoreApplication::setApplicationName(name);
    EXPECT_TRUE(before.endsWith(QStringLiteral("/Telvoro")));
    EXPECT_TRUE(QDir::isAbsolutePath(before));
}

// Customers' numbers and messages are for this user's eyes only: a data folder the program makes
// and the backups in it are closed to other users of the computer; a folder the user chose that
// already exists keeps its rights.
TEST(DataPathsTest, FoldersTheProgramMakesArePrivate)
{
    QTemporaryDir tmp;
    const auto rights = [](const QString &dir) {
        return QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther | QFile::ReadOwner |
                                               QFile::WriteOwner | QFile::ExeOwner);
    };
    const QFileDevice::Permissions mine = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFileDevice::Permissions shared = mine | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QString chosen = tmp.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    QFile::setPermissions(chosen, shared);
    const QString before = TDataPaths::DataDir();

    const QString made = tmp.filePath(QStringLiteral("new/data"));
    TDataPaths::SetDataDir(made);
    EXPECT_EQ(rights(made), mine);
    {
        TDataModule1 dm(made);
        ASSERT_TRUE(dm.IsOpen()) << dm.LastError().toStdString();
        EXPECT_EQ(rights(dm.DatabaseBackupDir()), mine);
        ASSERT_TRUE(dm.BackupDatabase());
    }

    TDataPaths::SetDataDir(chosen);
    EXPECT_EQ(rights(chosen), shared);
    {
        // Its backup folder is the program's own all the same.
        TDataModule1 dm(chosen);
        ASSERT_TRUE(dm.IsOpen()) << dm.LastError().toStdString();
        EXPECT_EQ(rights(dm.DatabaseBackupDir()), mine);
    }
    if (!before.isEmpty())
        TDataPaths::SetDataDir(before);
}

} // namespace
