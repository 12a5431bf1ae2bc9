#pragma once

#include "app/FileChooser.h"

#include <QList>
#include <QStringList>

/// Stands in for the file dialogs while it lives: answers from `answers` (empty when none is
/// left, as a cancel would) and notes each request.
class TFakeFileChooser final : public TFileChooser
{
public:
    TFakeFileChooser();
    ~TFakeFileChooser() override;

    QString OpenFileName(QWidget *parent, const Request &request) override;
    QString SaveFileName(QWidget *parent, const Request &request) override;

    QStringList answers;
    QList<Request> requests;

private:
    QString Next(const Request &request);
};
