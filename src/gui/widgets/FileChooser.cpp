/*
 * Picks files through a replaceable chooser: Instance returns the one installed, else a static
 * chooser built on QFileDialog. Every request passes through Ask, which picks the start folder,
 * cleans the proposed name, adds "all files" to open filters and, after a non-empty answer, stores
 * the file's absolute path under "LastFile_" plus the key. Remembering works only while SetParams
 * holds an open data module; otherwise nothing is read or written. Subclasses supply only the two
 * Ask*FileName methods and always receive the resolved request.
 */
#include "gui/widgets/FileChooser.h"

#include "core/db/DataModule.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class TDialogFileChooser final : public TFileChooser
{
protected:
    QString AskOpenFileName(QWidget *parent, const Request &request) override
    {
        QFileDialog dlg(parent, request.caption, request.dir, request.filter);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        // ExistingFile lets the open dialog accept only a file that exists.
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(request.defaultSuffix);
        return Run(dlg, request);
    }

    QString AskSaveFileName(QWidget *parent, const Request &request) override
    {
        QFileDialog dlg(parent, request.caption, request.dir, request.filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setDefaultSuffix(request.defaultSuffix);
        return Run(dlg, request);
    }

private:
    static QString Run(QFileDialog &dlg, const Request &request)
    {
        // An absolute path: a bare name would be shown relative ("./name") on some platforms.
        if (!request.fileName.isEmpty())
            dlg.selectFile(QDir(request.dir).filePath(request.fileName));
        // A rejected dialog or an empty selection gives an empty string, which callers treat as
        // cancel.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().constFirst();
    }
};

// Neither pointer is owned; a null g_installed falls back to the dialog chooser.
TFileChooser *g_installed = nullptr;
TDataModule1 *g_params = nullptr;

QString RememberedFile(const QString &key)
{
    // With no open module there is no remembered file, and Ask falls back to the caller's folder.
    if (!g_params || !g_params->IsOpen())
        return {};
    return g_params->GetSystemParamStr(TFileChooser::ParamName(key), QString());
}

void Remember(const QString &key, const QString &file)
{
    if (g_params && g_params->IsOpen())
        g_params->SetSystemParam(TFileChooser::ParamName(key), QFileInfo(file).absoluteFilePath());
}

const QString kAllFiles = QStringLiteral("所有文件(*)");

// A file whose name does not match (a list saved as .dat, a workbook without its extension) can
// still be chosen: "all files" is the last filter of every open dialog.
QString WithAllFiles(const QString &filter)
{
    if (filter.trimmed().isEmpty())
        return kAllFiles;
    // Whole entries split on ";;" are compared, so the entry is added once: "A(*.txt)" becomes
    // "A(*.txt);;" followed by the all-files entry.
    if (filter.split(QStringLiteral(";;")).contains(kAllFiles))
        return filter;
    return filter + QStringLiteral(";;") + kAllFiles;
}

bool IsFolder(const QString &dir)
{
    return !dir.isEmpty() && QFileInfo(dir).isDir();
}

QString DocumentsFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location may be empty or missing; then the home folder is used.
    return IsFolder(docs) ? docs : QDir::homePath();
}

} // namespace

TFileChooser &TFileChooser::Instance()
{
    static TDialogFileChooser dialogs;
    return g_installed ? *g_installed : dialogs;
}

void TFileChooser::Install(TFileChooser *chooser)
{
    g_installed = chooser;
}

void TFileChooser::SetParams(TDataModule1 *dm)
{
    g_params = dm;
}

QString TFileChooser::ParamName(const QString &key)
{
    return QStringLiteral("LastFile_") + key;
}

QString TFileChooser::CleanFileName(const QString &name)
{
    // Path separators, the wildcard and reserved characters, and the control characters 0x00 to
    // 0x1f are replaced: "a/b:c" becomes "a_b_c".
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    QString clean = name;
    clean.replace(forbidden, QStringLiteral("_"));
    return clean.trimmed();
}

QString TFileChooser::OpenFileName(QWidget *parent, const Request &request)
{
    return Ask(parent, request, TMode::Open);
}

QString TFileChooser::SaveFileName(QWidget *parent, const Request &request)
{
    return Ask(parent, request, TMode::Save);
}

QString TFileChooser::Ask(QWidget *parent, const Request &request, TMode mode)
{
    // With no key the caption names the memory, so dialogs that share a caption share a folder.
    const QString key = request.key.isEmpty() ? request.caption : request.key;
    const QFileInfo last(RememberedFile(key));

    Request resolved = request;
    // The remembered folder is used only while it still exists; a relative caller folder is made
    // absolute.
    if (!last.filePath().isEmpty() && IsFolder(last.absolutePath()))
        resolved.dir = last.absolutePath();
    else if (IsFolder(request.dir))
        resolved.dir = QDir::isAbsolutePath(request.dir) ? request.dir : QFileInfo(request.dir).absoluteFilePath();
    else
        resolved.dir = DocumentsFolder();

    // A group title may hold a "/" or ":"; the name is proposed within the folder, never as a path.
    resolved.fileName = CleanFileName(request.fileName);
    if (mode == TMode::Open)
        resolved.filter = WithAllFiles(request.filter);
    // Only an open dialog with no proposed name gets the last file, and only when it still exists
    // in the start folder.
    if (mode == TMode::Open && resolved.fileName.isEmpty() && last.isFile() && last.absolutePath() == resolved.dir)
        resolved.fileName = last.fileName();

    const QString chosen =
        mode == TMode::Open ? AskOpenFileName(parent, resolved) : AskSaveFileName(parent, resolved);
    // A cancel leaves the remembered file as it was.
    if (!chosen.isEmpty())
        Remember(key, chosen);
    return chosen;
}
