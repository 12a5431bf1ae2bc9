#pragma once

#include <QString>

class QWidget;

/// Asks the user for a file to open or a file name to save to. The program uses the real file
/// dialogs; tests install a fake that answers from a queue and notes what was asked.
class TFileChooser
{
public:
    struct Request
    {
        QString caption;
        QString dir;           ///< folder the dialog starts in
        QString fileName;      ///< proposed name (save only)
        QString filter;        ///< Qt filter text, e.g. "数据库文件(*.db)"
        QString defaultSuffix; ///< appended when the user types a name without one
    };

    TFileChooser() = default;
    virtual ~TFileChooser() = default;
    TFileChooser(const TFileChooser &) = delete;
    TFileChooser &operator=(const TFileChooser &) = delete;

    /// The chosen existing file, empty when cancelled.
    virtual QString OpenFileName(QWidget *parent, const Request &request) = 0;
    /// The chosen target file, empty when cancelled. Asks before overwriting an existing file.
    virtual QString SaveFileName(QWidget *parent, const Request &request) = 0;

    static TFileChooser &Instance();
    /// Installs `chooser` (not owned); nullptr goes back to the real dialogs.
    static void Install(TFileChooser *chooser);
};
