/*
 * Replaces the message service while it lives, logs every box in order and runs onShow before the
 * answer is chosen.
 */
#include "RecordingMessages.h"

TRecordingMessages::TRecordingMessages()
{
    TMessageService::Install(this);
}

TRecordingMessages::~TRecordingMessages()
{
    TMessageService::Install(nullptr);
}

bool TRecordingMessages::Show(Kind kind, const QString &msg)
{
    const TShown entry{kind, msg};
    shown.append(entry);
    if (onShow)
        onShow(entry);
    // Only confirmations get an answer; other kinds return false. Queued answers are used first,
    // then confirmAnswer for every later one.
    if (kind != Kind::Conf)
        return false;
    return queuedAnswers.isEmpty() ? confirmAnswer : queuedAnswers.takeFirst();
}

QStringList TRecordingMessages::Texts(Kind kind) const
{
    QStringList texts;
    for (const TShown &s : shown) {
        if (s.kind == kind)
            texts.append(s.text);
    }
    return texts;
}

QStringList TRecordingMessages::AllTexts() const
{
    QStringList texts;
    for (const TShown &s : shown)
        texts.append(s.text);
    return texts;
}
