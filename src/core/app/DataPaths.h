#pragma once

#include <QString>

/// Where the program keeps its files ("msgkeep.db", "dbbacks/", "errmsgs.ini", "logs/", the
/// logger's properties file). The program's own folder when it is writable and not the folder
/// the programs are installed to (portable use, the build tree), otherwise the per-user data
/// folder; `--data-dir DIR` or TELVORO_DATA_DIR override both.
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

    /// The data folder when nothing overrides it, for a program in `programDir`; `installDir` is
    /// the folder the programs are installed to (empty: none). The window program and the
    /// command-line tool come to the same folder.
    static QString DefaultDir(const QString &programDir, const QString &installDir);
    /// The per-user data folder: "Telvoro" in the user's data location.
    static QString UserDataDir();
    /// The folder `make install` or the package puts the programs in.
    static QString InstallBinDir();
    /// The folder of the installation's shared files (the status texts file it ships).
    static QString InstallShareDir();
    /// Copies the deployment's files into the data folder when it lacks them: the gateway's
    /// status texts "errmsgs.ini" built into the program. A file the user has is never replaced.
    static void InstallDeploymentFiles();

    /// Whether the folder was chosen by --data-dir or TELVORO_DATA_DIR rather than found.
    static bool IsOverridden();

    /// Scans argv for "--data-dir DIR" or "--data-dir=DIR"; empty when absent.
    static QString DataDirArgument(int argc, char **argv);
};
