/*
 * Supplies the file dialogs behind TFileChooser. Instance returns the chooser set through Install
 * when there is one, otherwise a function-local TDialogFileChooser. That chooser builds a modal
 * QFileDialog for each request.
 */
#include "FileChooser.h"

#include <QDir>
#include <QFileDialog>

namespace {

class TDialogFileChooser final : public TFileChooser
{
public:
    QString OpenFileName(QWidget *parent, const Request &request) override
    {
        QFileDialog dlg(parent, request.caption, request.dir, request.filter);
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(request.defaultSuffix);
        return Run(dlg);
    }

    QString SaveFileName(QWidget *parent, const Request &request) override
    {
        QFileDialog dlg(parent, request.caption, request.dir, request.filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setDefaultSuffix(request.defaultSuffix);
        // The proposed name is joined to the start folder, so the dialog opens there with that
        // name filled in.
        if (!request.fileName.isEmpty())
            dlg.selectFile(QDir(request.dir).filePath(request.fileName));
        return Run(dlg);
    }

private:
    static QString Run(QFileDialog &dlg)
    {
        // A dialog accepted with nothing selected counts as cancelled and gives an empty string.
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return {};
        return dlg.selectedFiles().constFirst();
    }
};

// Holds no ownership; Instance reads it on every call, so an Install takes effect at once.
TFileChooser *g_installed = nullptr;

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
