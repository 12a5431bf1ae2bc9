/*
 * Runs the data folder's upkeep commands. RunDataCommand checks each command's words and the --yes
 * flag, requires the database file for everything except restore, opens a TDataModule1 and passes
 * it to Backup, Backups, Restore or Accounts. Each handler calls the core data module,
 * saved-account or password-store operations and prints either one JSON document or a plain
 * sentence or tab-separated table. Failures go through Fail or Usage, both of which report through
 * ReportError, with exit status 1 or 2.
 */
#include "DataCommands.h"

#include "CliOutput.h"

#include "core/account/PasswordStore.h"
#include "core/account/SavedAccounts.h"
#include "core/app/SingleInstance.h"
#include "core/db/DataModule.h"
#include "core/sending/SendSession.h"
#include "core/util/Texts.h"

#include <QDir>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int ExitOk = CliExit::Ok;
constexpr int ExitFailure = CliExit::Failure;
constexpr int ExitUsage = CliExit::Usage;

int Usage(const QString &message)
{
    ReportError(ExitUsage, S(CliError::Usage), message);
    Err() << "(telvoro-cli --help shows the usage)" << Qt::endl;
    return ExitUsage;
}

// A refusal or failure: the text on stderr and, with --json, one error document with its code.
int Fail(const TCliDataOptions &, const char16_t *code, const QString &message)
{
    return ReportError(ExitFailure, S(code), message);
}

QString TimeText(const QDateTime &t)
{
    return t.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

int Backup(TDataModule1 &dm, const TCliDataOptions &o)
{
    // Without FILE the target is an empty string, passed to BackupDatabase as it is. Either way
    // the written path is read back afterwards from LastBackupFile.
    const QString target = o.Args.size() > 1 ? QFileInfo(o.Args.at(1)).absoluteFilePath() : QString();
    if (!dm.BackupDatabase(target))
        return Fail(o, CliError::File, u"备份失败！"_s + dm.LastError());
    const QFileInfo written(dm.LastBackupFile());
    if (o.Json)
        PrintJson(QJsonObject{{u"file"_s, written.absoluteFilePath()}, {u"size"_s, double(written.size())}});
    else
        Out() << u"备份完成！"_s << QDir::toNativeSeparators(written.absoluteFilePath()) << Qt::endl;
    return ExitOk;
}

int Backups(TDataModule1 &dm, const TCliDataOptions &o)
{
    const QList<TDataModule1::TBackupInfo> list = TDataModule1::ListBackups(dm.DatabaseBackupDir());
    if (o.Json) {
        QJsonArray a;
        for (const TDataModule1::TBackupInfo &b : list) {
            QJsonObject entry{{u"file"_s, b.File}, {u"time"_s, TimeText(b.Time)}, {u"size"_s, double(b.Size)},
                              {u"opens"_s, b.Opens}};
            // "problem" is added only for a backup that does not open.
            if (!b.Opens)
                entry.insert(u"problem"_s, b.Problem);
            a.append(entry);
        }
        PrintJson(a);
        return ExitOk;
    }
    QList<QStringList> rows;
    for (const TDataModule1::TBackupInfo &b : list)
        rows.append({TimeText(b.Time), QString::number(b.Size), b.Opens ? u"可用"_s : u"无法打开"_s,
                     QDir::toNativeSeparators(b.File)});
    PrintTable({u"时间"_s, u"大小"_s, u"状态"_s, u"文件"_s}, rows);
    return ExitOk;
}

int Restore(TDataModule1 &dm, const TCliDataOptions &o)
{
    // The window keeps its connection open: a file replaced under it would take its later
    // writes with it.
    TSingleInstance window;
    // The instance is released as soon as it is acquired. Acquiring it only shows that no window
    // is running now, and nothing stays held during the restore.
    if (!window.TryAcquire())
        return Fail(o, CliError::Refused, u"短信客户端正在运行，请先退出它再恢复数据库。"_s);
    window.Release();
    // A send running in any process also blocks the restore, reported with the session's own busy
    // text.
    if (TSendSession::SendRunningInAnyProcess(dm))
        return Fail(o, CliError::Refused, TSendSession::BusyText());
    // RunDataCommand has already required exactly two words for restore, so at(1) is FILE.
    const QString file = QFileInfo(o.Args.at(1)).absoluteFilePath();
    QString error;
    if (!dm.RestoreWithSafetyCopy(file, &error))
        return Fail(o, CliError::File, error);
    if (o.Json) {
        // safetyCopy is LastBackupFile after RestoreWithSafetyCopy, the copy taken before the
        // database was replaced.
        PrintJson(QJsonObject{{u"restored"_s, file}, {u"safetyCopy"_s, dm.LastBackupFile()}});
    } else {
        Out() << u"数据库已恢复。恢复前的数据库已备份为 "_s << QDir::toNativeSeparators(dm.LastBackupFile())
              << Qt::endl;
    }
    return ExitOk;
}

int Accounts(TDataModule1 &dm, const TCliDataOptions &o)
{
    // Three words can only be "accounts forget NAME", as RunDataCommand checked.
    if (o.Args.size() == 3) {
        const QString name = o.Args.at(2);
        const QList<TSavedAccount> saved = LoadSavedAccounts(dm);
        // A name that is not among the saved accounts is refused before anything is removed.
        if (std::none_of(saved.cbegin(), saved.cend(), [&name](const TSavedAccount &a) { return a.UserName == name; }))
            return Fail(o, CliError::Refused, u"没有保存的帐号："_s + name);
        if (!RemoveSavedAccount(dm, name))
            return Fail(o, CliError::Database, S(CommonTexts::DbError) + dm.Db().errorText());
        // What the sign-in dialog's delete icon does: the key store forgets the password too.
        QEventLoop loop;
        TPasswordStore::Remove(name, &loop, [&loop] { loop.quit(); });
        // The loop runs until the callback quits it, so nothing is printed until the password
        // store has finished the removal.
        loop.exec();
        if (o.Json)
            PrintJson(QJsonObject{{u"forgotten"_s, name}});
        else
            Out() << u"已删除保存的帐号："_s << name << Qt::endl;
        return ExitOk;
    }
    const QList<TSavedAccount> accounts = LoadSavedAccounts(dm);
    if (o.Json) {
        QJsonArray a;
        for (const TSavedAccount &acc : accounts)
            a.append(QJsonObject{{u"name"_s, acc.UserName}, {u"savedPassword"_s, acc.SavePass == 1}});
        PrintJson(a);
        return ExitOk;
    }
    QList<QStringList> rows;
    for (const TSavedAccount &acc : accounts)
        rows.append({acc.UserName, acc.SavePass == 1 ? u"是"_s : u"否"_s});
    PrintTable({u"帐号"_s, u"保存密码"_s}, rows);
    return ExitOk;
}

} // namespace

bool IsDataCommand(const QString &command)
{
    return command == u"backup" || command == u"backups" || command == u"restore" || command == u"accounts";
}

int RunDataCommand(const TCliDataOptions &o)
{
    const QString command = o.Args.value(0);
    if (command == u"backup" && o.Args.size() > 2)
        return Usage(u"backup takes at most one FILE"_s);
    if (command == u"backups" && o.Args.size() != 1)
        return Usage(u"backups takes no arguments"_s);
    if (command == u"restore") {
        if (o.Args.size() != 2)
            return Usage(u"restore needs the backup FILE"_s);
        if (!o.Yes)
            return Usage(u"restore replaces the database: add --yes to go ahead"_s);
    }
    if (command == u"accounts" && !(o.Args.size() == 1 || (o.Args.size() == 3 && o.Args.at(1) == u"forget")))
        return Usage(u"accounts takes no arguments, or forget NAME"_s);
    // --yes given with any command other than restore is a usage error.
    if (command != u"restore" && o.Yes)
        return Usage(u"--yes belongs to restore here"_s);

    const bool exists = QFileInfo::exists(o.DataDir + u'/' + TDataModule1::DatabaseFileName());
    // Restore may run without a database file; the data module is opened even then, while every
    // other command needs the file to exist.
    if (!exists && command != u"restore")
        return Fail(o, CliError::File, u"数据文件不存在："_s + o.DataDir);
    TDataModule1 dm(o.DataDir);
    if (!dm.IsOpen())
        return Fail(o, CliError::Database, S(CommonTexts::DbError) + dm.LastError());
    if (command == u"backup")
        return Backup(dm, o);
    if (command == u"backups")
        return Backups(dm, o);
    if (command == u"restore")
        return Restore(dm, o);
    // Accounts handles every command not matched above.
    return Accounts(dm, o);
}
