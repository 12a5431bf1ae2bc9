#pragma once

#include <QString>

class QWidget;
class TDataModule1;

/// Asks the user for a file to open or a file name to save to. The program uses the real file
/// dialogs; tests install a fake that answers from a queue and notes what was asked.
///
/// Every dialog starts in the folder it used last (remembered per dialog `key` in the system
/// parameters), else in the folder the caller suggests, else in the documents folder; a save
/// dialog proposes the caller's file name, an open dialog the file chosen last when it is still
/// there.
class TFileChooser
{
public:
    struct Request
    {
        QString key;           ///< names the dialog whose last folder is remembered; empty: the caption
        QString caption;
        QString dir;           ///< folder to start in when the dialog has no remembered one
        QString fileName;      ///< proposed name, without a folder
        QString filter;        ///< Qt filter text, e.g. "数据库文件(*.db)"
        QString defaultSuffix; ///< appended when the user types a name without one
    };

    TFileChooser() = default;
    virtual ~TFileChooser() = default;
    TFileChooser(const TFileChooser &) = delete;
    TFileChooser &operator=(const TFileChooser &) = delete;

    /// The chosen existing file, empty when cancelled. The dialog offers "所有文件(*)" after the
    /// request's filters.
    QString OpenFileName(QWidget *parent, const Request &request);
    /// The chosen target file, empty when cancelled. Asks before overwriting an existing file.
    QString SaveFileName(QWidget *parent, const Request &request);

    static TFileChooser &Instance();
    /// Installs `chooser` (not owned); nullptr goes back to the real dialogs.
    static void Install(TFileChooser *chooser);
    /// Where the dialogs' last files are kept (not owned); nullptr: nothing is remembered.
    static void SetParams(TDataModule1 *dm);

    /// The system parameter that holds the last file of the dialog `key`.
    static QString ParamName(const QString &key);
    /// `name` with the characters that no file name may hold replaced by "_".
    static QString CleanFileName(const QString &name);

protected:
    /// Shows the dialog for a request whose `dir` is an existing absolute folder and whose
    /// `fileName` is a bare name (possibly empty).
    virtual QString AskOpenFileName(QWidget *parent, const Request &request) = 0;
    virtual QString AskSaveFileName(QWidget *parent, const Request &request) = 0;

private:
    enum class TMode { Open, Save };
    QString Ask(QWidget *parent, const Request &request, TMode mode);
};
