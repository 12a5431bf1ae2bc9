/*
 * Registers itself as the file chooser while it lives; open and save dialogs share one answer
 * queue and one request log.
 */
#include "FakeFileChooser.h"

TFakeFileChooser::TFakeFileChooser()
{
    TFileChooser::Install(this);
}

TFakeFileChooser::~TFakeFileChooser()
{
    TFileChooser::Install(nullptr);
}

QString TFakeFileChooser::AskOpenFileName(QWidget *, const Request &request)
{
    return Next(request);
}

QString TFakeFileChooser::AskSaveFileName(QWidget *, const Request &request)
{
    return Next(request);
}

QString TFakeFileChooser::Next(const Request &request)
{
    requests.append(request);
    // Once the answers run out, every dialog returns an empty name.
    return answers.isEmpty() ? QString() : answers.takeFirst();
}
