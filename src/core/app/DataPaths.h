#pragma once

#include <QString>

/// Where the program keeps its files ("msgkeep.db", "dbbacks/", "errmsgs.ini", "logs/", the
/// logger's properties file). The program's own folder when it is writable and not part of an
/// installation (portable use, the build tree), otherwise the per-user data folder;
/// `--data-dir DIR` or TELVORO_DATA_DIR override both. An installation is recognised at run
/// time by the marker file it ships beside its shared files, wherever it was installed to.
class TDataPaths final
{
public:
    /// Decides the data folder once: `overrideDir` (from --data-dir) wins, then the
    /// TELVORO_DATA_DIR variable, then the program folder if writable, then the user location.
    /// Creates the folder when missing. Returns the chosen folder.
    static QString Init(const QString &overrideDir = QString());

    /// Sets the folder directly (tests, the command-line tool). Creates it when missing.
    static void SetDataDir(const QString &dir);

    /// Creates `dir` (and missing parents) for this user alone (0700), or makes an existing one
    /// private. The database, its backups and the logs hold customers' numbers and messages.
    static bool MakePrivateFolder(const QString &dir);

    /// The data folder, without a trailing separator. Init() must have run.
    static QString DataDir();

    /// `name` inside the data folder.
    static QString FilePath(const QString &name);

    /// The data folder when nothing overrides it, for a program in `programDir`. The window
    /// program and the command-line tool come to the same folder.
    static QString DefaultDir(const QString &programDir);
    /// The per-user data folder: "Telvoro" in the user's data location.
    static QString UserDataDir();
    /// The marker file that an installation puts among its shared files, as seen from programs
    /// in `programDir` ("<programDir>/../share/telvoro/installed" for the usual layout).
    static QString InstallMarker(const QString &programDir);
    /// Whether the programs in `programDir` belong to an installation (the marker is there).
    static bool IsInstalled(const QString &programDir);
    /// The folder of the installation's shared files (the status texts file it ships) for the
    /// running program; empty when it does not run from an installation.
    static QString InstallShareDir();
    /// Copies the deployment's files into the data folder when it lacks them: the gateway's
    /// status texts "errmsgs.ini" built into the program. A file the user has is never replaced.
    static void InstallDeploymentFiles();

    /// Whether the folder was chosen by --data-dir or TELVORO_DATA_DIR rather than found.
    static bool IsOverridden();

    /// Scans argv for "--data-dir DIR" or "--data-dir=DIR"; empty when absent.
    static QString DataDirArgument(int argc, char **argv);
};
