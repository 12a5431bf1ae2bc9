/*
 * Supplies the shared TInputBox: a built-in dialog version, or whichever box Install last set
 * until Install(nullptr) brings the dialog back.
 */
#include "gui/widgets/InputBox.h"
#include "core/util/Texts.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {

class TDialogInputBox final : public TInputBox
{
public:
    bool GetText(QWidget *parent, const QString &title, const QString &prompt, QString &value) override
    {
        QInputDialog dialog(parent);
        dialog.setWindowTitle(title);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        dialog.setOkButtonText(S(CommonTexts::Ok));
        dialog.setCancelButtonText(S(CommonTexts::Cancel));
        // On Cancel or close, `value` keeps what the caller passed in.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        value = dialog.textValue();
        return true;
    }
};

TInputBox *g_installed = nullptr;

} // namespace

TInputBox &TInputBox::Instance()
{
    static TDialogInputBox dialogs;
    // Checked on every call, so an Install applies to the next GetText.
    return g_installed ? *g_installed : dialogs;
}

void TInputBox::Install(TInputBox *box)
{
    g_installed = box;
}
