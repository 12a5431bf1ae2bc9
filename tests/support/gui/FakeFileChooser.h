#pragma once

#include "gui/widgets/FileChooser.h"

#include <QList>
#include <QStringList>

/// Stands in for the file dialogs while it lives: answers from `answers` (empty when none is
/// left, as a cancel would) and notes each request as the dialog would have been shown it
/// (start folder and proposed name already worked out).
class TFakeFileChooser final : public TFileChooser
{
public:
    TFakeFileChooser();
    ~TFakeFileChooser() override;

    QStringList answers;
    QList<Request> requests;

protected:
    QString AskOpenFileName(QWidget *parent, const Request &request) override;
    QString AskSaveFileName(QWidget *parent, const Request &request) override;

private:
    QString Next(const Request &request);
};
