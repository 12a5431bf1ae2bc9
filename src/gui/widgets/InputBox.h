#pragma once

#include <QString>

class QWidget;

/// Asks the user for one line of text. The program uses a real input dialog; tests install a
/// fake that answers without showing anything.
class TInputBox
{
public:
    TInputBox() = default;
    virtual ~TInputBox() = default;
    TInputBox(const TInputBox &) = delete;
    TInputBox &operator=(const TInputBox &) = delete;

    /// Shows `prompt` under `title` with `value` proposed; true with `value` replaced by the
    /// text when the user chose OK.
    virtual bool GetText(QWidget *parent, const QString &title, const QString &prompt, QString &value) = 0;

    static TInputBox &Instance();
    /// Installs `box` (not owned); nullptr goes back to the real dialog.
    static void Install(TInputBox *box);
};
