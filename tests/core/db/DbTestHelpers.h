#pragma once

#include "core/db/DataModule.h"
#include "core/db/Database.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

// A fresh data folder per test; helpers to open the module on it and to look at the files
// with a second connection.
class DbFolderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    QString DataDir() const { return dir.path(); }
    QString DbFile() const { return dir.path() + QStringLiteral("/msgkeep.db"); }

    std::unique_ptr<TDataModule1> OpenModule(TDataModule1::ProgressCallback progress = {},
                                             TDataModule1::MigrationHook hook = {})
    {
        return std::make_unique<TDataModule1>(DataDir(), std::move(progress), std::move(hook));
    }

public:
    // Runs `sql` on `db` and returns every row as its columns joined by "|".
    static QStringList Rows(Database &db, const QString &sql)
    {
        QStringList rows;
        Statement q(db, sql);
        EXPECT_TRUE(q.ok()) << q.errorText().toStdString();
        while (q.step()) {
            QStringList cols;
            for (int c = 0; c < q.columnCount(); ++c)
                cols << (q.columnIsNull(c) ? QStringLiteral("<null>") : q.columnText(c));
            rows << cols.join(QLatin1Char('|'));
        }
        EXPECT_TRUE(q.ok()) << q.errorText().toStdString();
        return rows;
    }

    static qint64 Count(Database &db, const QString &table)
    {
        Statement q(db, QStringLiteral("select count(*) from ") + table);
        return q.step() ? q.columnInt(0) : -1;
    }

    static QByteArray ReadBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The file's permission bits (0600: readable and writable by its owner only).
    static int FileMode(const QString &path)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    }

    static bool WriteBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
};

inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << s.toStdString();
}
