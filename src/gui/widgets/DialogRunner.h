#pragma once

class QDialog;

/// Runs a page's modal dialogs. The program shows them with QDialog::exec(); tests answer them
/// without a modal loop.
class IDialogRunner
{
public:
    IDialogRunner() = default;
    virtual ~IDialogRunner() = default;
    IDialogRunner(const IDialogRunner &) = delete;
    IDialogRunner &operator=(const IDialogRunner &) = delete;

    /// Shows `dialog` modally and returns its result.
    virtual int Run(QDialog &dialog) = 0;
};
