#pragma once

#include "core/sending/SendTexts.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <utility>

class Database;
class TDataModule1;

/// The checks run before a send that protect the sender's channel: carriers and gateways
/// block senders whose texts draw complaints. Each check can be switched off in the settings;
/// each finding says what is wrong and how to put it right. They only warn: the user may send
/// anyway after confirming.
namespace SendChecks {

enum class TCheck
{
    Signature,  ///< no 【signature】 at the start or the end of the text
    OptoutHint, ///< a marketing text without an unsubscribe hint
    QuietHours, ///< a marketing or timed send outside the allowed hours
    Repeat,     ///< numbers that got the same text within the last 24 hours
    Length,     ///< more than MaxUnits billing units per message
};

/// The settings of the checks (system parameters, edited in the settings dialog).
struct TSettings
{
    bool Signature = true;
    bool OptoutHint = true;
    bool QuietHours = true;
    bool Repeat = true;
    bool Length = true;
    /// A product whose name contains one of these words sends marketing texts.
    QStringList MarketingWords{S(SendTexts::MarketingWord)};
    /// The hint suggested in the finding; the check itself looks for "退订".
    QString HintPhrase = S(SendTexts::OptoutHintPhrase);
    /// Sends are allowed from SendHoursFrom up to (not including) SendHoursTo; a window that
    /// ends before it starts runs over midnight.
    QTime SendHoursFrom{8, 0};
    QTime SendHoursTo{21, 0};
    int MaxUnits = 3;

    /// Reads the settings, each parameter with the default of Defaults().
    static TSettings Load(TDataModule1 &dm);
};

/// The parameters of the checks and the text each has when it was never set.
const QList<std::pair<QString, QString>> &Defaults();

/// What is about to be sent.
struct TInput
{
    QString Text;        ///< the trimmed text (a variable send: with its placeholders)
    QString ProductName; ///< the chosen product's name
    QDateTime TimerTime; ///< the timed moment; invalid for a send at once
    QDateTime Now;
    int Units = 0;       ///< billing units of one message (the largest, for a variable send)
    int RepeatNumbers = 0; ///< numbers that got the same text within 24 hours (CountRepeats)
};

struct TFinding
{
    TCheck Check;
    QString Text; ///< one line: what is wrong and the fix
};

/// True when the product's name marks it as sending marketing texts.
bool IsMarketing(const TSettings &settings, const QString &productName);
/// The findings of the switched-on checks, in the order of TCheck; empty when all pass.
QList<TFinding> Run(const TSettings &settings, const TInput &input);

/// How many of `numbers` (each counted once) were sent `text` by account `userId` at or after
/// `now` minus 24 hours, according to the send records. -1 on error.
int CountRepeats(Database &db, qint64 userId, const QString &text, const QStringList &numbers, const QDateTime &now);
/// The same for numbers that `next` hands out one at a time (false when there are no more).
int CountRepeats(Database &db, qint64 userId, const QString &text, const std::function<bool(QString &number)> &next,
                 const QDateTime &now);

/// One counted send, as the sending code knows it once the units are counted.
struct TSubject
{
    QString Text;
    QString ProductName;
    QDateTime TimerTime;
    /// Normal send: the recipients. A variable send gives the two figures below instead.
    QStringList Numbers;
    /// A variable send: the largest units of one recipient's text (-1: the units of Text).
    int Units = -1;
    /// A variable send: the repeats its counting found (CountRepeats; -1: count Numbers).
    int RepeatNumbers = -1;
    qint64 UserId = 0; ///< the sending account; 0: the signed-in one
};

/// The findings for `subject` with the settings of `dm`, the signed-in account's send records
/// and the clock's now.
QList<TFinding> CheckSend(TDataModule1 &dm, const TSubject &subject);

/// The findings as one confirmation text: one line each, then the question.
QString ConfirmText(const QList<TFinding> &findings);
/// The same for lines that were already put together (a finding or a note each).
QString ConfirmText(const QStringList &lines);

} // namespace SendChecks
