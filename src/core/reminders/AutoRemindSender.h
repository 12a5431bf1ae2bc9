#pragma once

#include "core/sending/SendSession.h"

#include <QList>
#include <QObject>

class TDataModule1;
class TSmsInterface;
struct TCustomPrompt;

/// Submits the automatic reminder messages: for a due date field whose send time of day is
/// still at least a minute away, one timed message to the customers due today, held by the
/// gateway until that moment. It runs silently (no message boxes), one field after another
/// through the send session, and marks the field's reminders of the day as read once the message was
/// handed over, so a later load on the same day does not submit it again.
class TAutoRemindSender final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAutoRemindSender)

public:
    TAutoRemindSender(TDataModule1 &dm, TSmsInterface &sms, QObject *parent = nullptr);
    ~TAutoRemindSender() override;

    /// Whether `prompt` (as just loaded) calls for an automatic message now.
    static bool IsDue(const TCustomPrompt &prompt);

    /// Queues the automatic message of field row `id` when `prompt` is due and it is not
    /// already queued or running. True when it was queued.
    bool Check(const TCustomPrompt &prompt);

    bool IsBusy() const { return !m_queue.isEmpty() || m_current != 0; }

signals:
    /// The automatic message of field row `id` was submitted (`ok`, the row is now read) or
    /// could not be (the next load tries again).
    void Done(qint64 id, bool ok);

private:
    void StartNext();
    /// The request for field row `id`; false when there is nothing to send.
    bool Prepare(qint64 id, TSendRequest &request);
    void SessionFinished(const TSendResult &result);
    void End(qint64 id, bool ok);

    TDataModule1 &m_dm;
    TSmsInterface &m_sms;
    TSendSession m_session;
    QList<qint64> m_queue;
    qint64 m_current = 0;
};
