#pragma once

#include "gui/app/UrlOpener.h"

#include <QList>
#include <QUrl>

/// Notes the links the client would open, while it lives.
class TRecordingUrlOpener final : public TUrlOpener
{
public:
    TRecordingUrlOpener();
    ~TRecordingUrlOpener() override;

    void Open(const QUrl &url) override { opened.append(url); }

    QList<QUrl> opened;
};
