#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

/// Billing units of one message: 0 for an empty text, 1 up to `oneWord` UTF-16 code units,
/// otherwise the length divided by `multiWord`, rounded up. `len` receives the length.
int CalSmsCostCount(const QString &note, int &len, int oneWord = 70, int multiWord = 67);

/// One gateway submission: numbers joined by "," (normal) or entries joined by ";" (variable).
struct TSmsBatch
{
    QString Text;
    /// Units the batch carries as its list object. Normal sends: units of all its recipients.
    /// Variable sends: the units of a full batch; a trailing partial batch carries 0 and the
    /// loop then counts the whole send's remainder for it.
    int Units = 0;
    int FirstPos = 1; ///< position of its first recipient in the send, counted from 1
    int Count = 0;    ///< number of recipients
};

/// The batches of a normal send: `numbers` in order, `batchSize` to a batch, each recipient
/// `unitsEach` units.
QList<TSmsBatch> MakeNormalBatches(const QStringList &numbers, int unitsEach, int batchSize);

/// Fills the placeholders of a variable message. Every shortest "{...}" on one line is looked
/// up, without regard to letter case, among `placeholders` ("{name}" texts); a known one is
/// replaced by `value(index)` and that value is appended to `params`; an unknown one stays.
/// Returns the filled text.
QString FillVarSmsNote(const QString &note, const QStringList &placeholders,
                       const std::function<QString(int)> &value, QStringList *params);

/// Placeholder text (case-folded) to its position, built once for many rows.
using TPlaceholderIndex = QHash<QString, int>;
TPlaceholderIndex MakePlaceholderIndex(const QStringList &placeholders);
/// The same filling with an index made by MakePlaceholderIndex.
QString FillVarSmsNote(const QString &note, const TPlaceholderIndex &index, const std::function<QString(int)> &value,
                       QStringList *params);

/// The text sent to the gateway for a variable message: every "{name}" of `fields` becomes
/// "{$var}", without regard to letter case; other braces stay.
QString MakeVarSmsSendNote(const QString &note, const QStringList &fields);

/// Replaces "," and ";" in a variable value by their full-width forms, which the gateway
/// cannot mistake for its entry and value separators. Returns true when something changed.
bool SanitizeVarValue(QString &value);
