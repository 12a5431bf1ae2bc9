#pragma once

#include <QString>

/// Where the program keeps its files ("msgkeep.db", "dbbacks/", "errmsgs.ini", "logs/", the
/// logger's properties file). The program's own folder when it is writable (portable use),
/// otherwise the per-user data location; `--data-dir DIR` or TELVORO_DATA_DIR override both.
class TDataPaths final
{
public:
    /// Decides the data folder once: `overrideDir` (from --data-dir) wins, then the
    /// TELVORO_DATA_DIR variable, then the program folder if writable, then the user location.
    /// Creates the folder when missing. Returns the chosen folder.
    static QString Init(const QString &overrideDir = QString());

    /// Sets the folder directly (tests, the command-line tool). Creates it when missing.
    static void SetDataDir(const QString &dir);

    /// The data folder, without a trailing separator. Init() must have run.
    static QString DataDir();

    /// `name` inside the data folder.
    static QString FilePath(const QString &name);

    /// Copies the deployment's files into the data folder when it lacks them: the gateway's
    /// status texts "errmsgs.ini" built into the program. A file the user has is never replaced.
    static void InstallDeploymentFiles();

    /// Whether the folder was chosen by --data-dir or TELVORO_DATA_DIR rather than found.
    static bool IsOverridden();

    /// Scans argv for "--data-dir DIR" or "--data-dir=DIR"; empty when absent.
    static QString DataDirArgument(int argc, char **argv);
};
