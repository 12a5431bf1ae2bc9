#pragma once

#include "gui/widgets/MessageService.h"

#include <QList>
#include <QString>

#include <functional>

/// Stands in for the message boxes while it lives: notes every box and answers confirmations
/// with `confirmAnswer` (or the next queued answer).
class TRecordingMessages final : public TMessageService
{
public:
    struct TShown
    {
        Kind kind;
        QString text;
    };

    TRecordingMessages();
    ~TRecordingMessages() override;

    bool Show(Kind kind, const QString &msg) override;

    /// Every box shown, in order.
    QList<TShown> shown;
    /// The answer to a confirmation when no queued answer is left.
    bool confirmAnswer = true;
    /// Answers for the next confirmations, first first.
    QList<bool> queuedAnswers;
    /// Runs inside each box, as a user would act while it is open.
    std::function<void(const TShown &)> onShow;

    /// Texts of the boxes of `kind`.
    QStringList Texts(Kind kind) const;
    /// Texts of every box, whatever the kind.
    QStringList AllTexts() const;
    void Clear() { shown.clear(); }
};
