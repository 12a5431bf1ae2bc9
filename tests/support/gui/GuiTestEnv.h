#pragma once

#include "FakeFileChooser.h"
#include "LoopbackGateway.h"
#include "RecordingMessages.h"
#include "RecordingUrlOpener.h"

#include "core/db/DataModule.h"
#include "core/gateway/SmsInterface.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

class QWidget;

/// Everything a window test needs: a fresh data folder with its encrypted database, the
/// loopback gateway (its address stored as ServerIp), one gateway client, and the recording
/// fakes for message boxes, file choosers and links; file dialogs remember their folders in
/// this database. The user's autostart and documents folders point into the temporary folder,
/// so nothing outside it is touched.
class TGuiTestEnv final
{
public:
    TGuiTestEnv();
    ~TGuiTestEnv();
    TGuiTestEnv(const TGuiTestEnv &) = delete;
    TGuiTestEnv &operator=(const TGuiTestEnv &) = delete;

    QString DataDir() const { return m_dir.path(); }
    /// The user's documents folder as the program sees it (inside the temporary folder).
    QString DocumentsDir() const { return m_dir.path() + QStringLiteral("/Documents"); }
    TDataModule1 &dm() { return *m_dm; }
    TSmsInterface &sms() { return m_sms; }
    TLoopbackGateway &gateway() { return *m_gateway; }

    /// Closes and opens the database again (as a restarted program would).
    void ReopenDatabase();

    TRecordingMessages messages;
    TFakeFileChooser files;
    TRecordingUrlOpener links;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldXdgConfig;
    std::unique_ptr<TLoopbackGateway> m_gateway;
    std::unique_ptr<TDataModule1> m_dm;
    TSmsInterface m_sms;
};

/// Spins the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000);
/// Left click in the middle of `w`.
void Click(QWidget *w);
