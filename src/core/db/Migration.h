#pragma once

#include <QString>

#include <functional>

class Database;

/// Turning an old unencrypted "msgkeep.db" into an encrypted one. The data module runs it when
/// it opens such a file; the program runs it ahead of that, on a worker thread, so that its
/// progress window paints.

/// Progress of a migration, as "i/n(j/m)": table i of n, row j of m. Called on the thread
/// that migrates.
using TMigrationProgress = std::function<void(const QString &progressText)>;

/// Whether "<dataDir>/msgkeep.db" is an old unencrypted file that opening would migrate.
bool DatabaseNeedsMigration(const QString &dataDir);

/// Migrates "<dataDir>/msgkeep.db" when it is an old unencrypted file; any thread. True on
/// success or when there was nothing to do; false with the text to show in `error`: the old
/// file then stays exactly where and as it was, and the next start tries again.
bool MigrateDatabaseIfNeeded(const QString &dataDir, const TMigrationProgress &progress, QString *error = nullptr);

/// For the data module, which holds the lock of the file while it calls these.
bool IsPlainDatabaseFile(const QString &dbFile);
bool MigrateDatabaseFile(const QString &dbFile, const QString &key, const TMigrationProgress &progress,
                         QString *error = nullptr);
/// Brings the file's schema to this build's version (PRAGMA user_version): runs each numbered
/// upgrade step the file has not had, each in one transaction with its number (a new file's
/// first step creates every table and writes the seed rows), then makes the temporary tables
/// and the indexes a file lacks. False with the text to show in `error` when a step fails
/// (a read-only file that needs an upgrade, a full disk); the steps before it stay done.
bool CreateDatabaseSchema(Database &db, QString *error = nullptr);

/// Indexes added to a file that already holds data. With deferring on (the window program sets
/// it before it opens the database), opening builds only the indexes of new tables and the
/// unique ones, and notes that others are missing; BuildMissingIndexes then builds them on any
/// thread with its own connection, reporting "i/n"; false with the database's text in `error`.
/// A file without an index still works, only slower, so a failed build is logged and retried
/// at the next start.
void DeferIndexBuilds(bool defer);
bool IndexBuildsPending();
bool BuildMissingIndexes(const QString &dataDir, const TMigrationProgress &progress, QString *error = nullptr);
