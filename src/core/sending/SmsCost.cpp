/*
 * Prices and builds SMS sends. It counts the billing units of a text, fills "{name}" placeholders
 * of a variable message from per-row values, turns a template into the gateway's "{$var}" form,
 * escapes the gateway's separators in values, and splits a plain number list into batches. Both
 * FillVarSmsNote overloads share one scanner. The list overload builds a case-folded index on each
 * call, so callers that fill many rows build the index once with MakePlaceholderIndex.
 * MakeVarSmsSendNote runs the same scan, so its marks line up with the values that filling
 * collects.
 */
#include "core/sending/SmsCost.h"

#include "core/sending/NumberList.h"

int CalSmsCostCount(const QString &note, int &len, int oneWord, int multiWord)
{
    // The length counts UTF-16 code units. It is written to `len` before any early return, so
    // callers get it even for an empty text.
    len = int(note.size());
    if (len == 0)
        return 0;
    if (len <= oneWord)
        return 1;
    // A non-positive divisor falls back to 67, so the division below never divides by zero.
    if (multiWord <= 0)
        multiWord = 67;
    // Ceiling division. With the defaults, 71 units gives (71+66)/67 = 2, 134 still gives 2, and
    // 135 gives 201/67 = 3.
    return (len + multiWord - 1) / multiWord;
}

TPlaceholderIndex MakePlaceholderIndex(const QStringList &placeholders)
{
    TPlaceholderIndex index;
    index.reserve(placeholders.size());
    // Keys are case-folded because lookups fold the match too. When two placeholders fold to the
    // same text, insert keeps the later position.
    for (int i = 0; i < placeholders.size(); ++i)
        index.insert(placeholders.at(i).toCaseFolded(), i);
    return index;
}

QString FillVarSmsNote(const QString &note, const QStringList &placeholders, const std::function<QString(int)> &value,
                       QStringList *params)
{
    return FillVarSmsNote(note, MakePlaceholderIndex(placeholders), value, params);
}

QString FillVarSmsNote(const QString &note, const TPlaceholderIndex &index, const std::function<QString(int)> &value,
                       QStringList *params)
{

    // The shortest "{" ... "}" that does not cross a line end, scanned left to right; a "{"
    // without such a closing brace matches nothing and the scan goes on after it.
    QString out;
    out.reserve(note.size() + 16);
    const qsizetype n = note.size();
    qsizetype pos = 0;
    qsizetype copied = 0;
    while (pos < n) {
        const qsizetype open = note.indexOf(QLatin1Char('{'), pos);
        if (open < 0)
            break;
        qsizetype close = -1;
        // Only the first "}" after the "{" closes it, so "{a{b}" is tried as one whole match. When
        // that is unknown the scan resumes after its "}", and "{b}" is never tried on its own.
        for (qsizetype k = open + 1; k < n; ++k) {
            const QChar c = note.at(k);
            if (c == QLatin1Char('}')) {
                close = k;
                break;
            }
            if (c == QLatin1Char('\n'))
                break;
        }
        if (close < 0) {
            pos = open + 1;
            continue;
        }
        const QString match = note.mid(open, close - open + 1);
        const auto it = index.constFind(match.toCaseFolded());
        if (it != index.constEnd()) {
            // Text before a match is copied only when the match is replaced. An unknown match
            // stays in the span still to copy, which is how it survives into the output.
            out += QStringView(note).mid(copied, open - copied);
            const QString v = value(it.value());
            out += v;
            // Values are appended in the order their placeholders appear, so a placeholder used
            // twice contributes its value twice.
            if (params)
                params->append(v);
            copied = close + 1;
        }
        pos = close + 1;
    }
    // Everything after the last replacement, unknown matches included, is copied here. With no
    // replacement at all, this is the whole note.
    out += QStringView(note).mid(copied);
    return out;
}

QString MakeVarSmsSendNote(const QString &note, const QStringList &fields)
{
    // The same scan as the filling, so every "{$var}" mark pairs with exactly one value.
    QStringList placeholders;
    placeholders.reserve(fields.size());
    for (const QString &f : fields)
        placeholders.append(QLatin1Char('{') + f + QLatin1Char('}'));
    // The value ignores the index, so every known placeholder becomes the same mark.
    return FillVarSmsNote(note, placeholders, [](int) { return QStringLiteral("{$var}"); }, nullptr);
}

bool SanitizeVarValue(QString &value)
{
    bool changed = false;
    for (QChar &c : value) {
        if (c == QLatin1Char(',')) {
            c = QChar(0xFF0C); // ，
            changed = true;
        } else if (c == QLatin1Char(';')) {
            c = QChar(0xFF1B); // ；
            changed = true;
        }
    }
    return changed;
}

QList<TSmsBatch> MakeNormalBatches(const QStringList &numbers, int unitsEach, int batchSize)
{
    return MakeNormalBatches(TNumberList(numbers), unitsEach, batchSize);
}

QList<TSmsBatch> MakeNormalBatches(const TNumberList &numbers, int unitsEach, int batchSize)
{
    // A batch size below 1 becomes 1, so the loop always advances. With 5 numbers and size 2, the
    // batches start at 1, 3 and 5 and hold 2, 2 and 1.
    batchSize = qMax(1, batchSize);
    const int count = int(numbers.size());
    QList<TSmsBatch> batches;
    batches.reserve((count + batchSize - 1) / batchSize);
    // A batch's text is made as bytes from the numbers' keys (no string per number), then
    // widened once.
    QByteArray ascii;
    QString text;
    for (int first = 0; first < count; first += batchSize) {
        TSmsBatch batch;
        batch.FirstPos = first + 1;
        batch.Count = qMin(batchSize, count - first);
        // Every recipient costs the same, so 2 recipients at 3 units each gives 6.
        batch.Units = batch.Count * unitsEach;
        ascii.clear();
        ascii.reserve(qsizetype(batch.Count) * 12);
        bool plain = true;
        for (int i = first; i < first + batch.Count; ++i) {
            if (i > first)
                ascii += ',';
            char digits[19];
            const int n = numbers.Utf8At(i, digits, text);
            // A negative result from Utf8At sends the whole batch to the string path below, which
            // rebuilds it from the start.
            if (n >= 0) {
                ascii.append(digits, n);
            } else {
                plain = false;
                break;
            }
        }
        if (plain) {
            batch.Text = QString::fromLatin1(ascii);
        } else {
            // An entry stored as text (not only digits): joined as strings.
            for (int i = first; i < first + batch.Count; ++i) {
                if (i > first)
                    batch.Text += QLatin1Char(',');
                batch.Text += numbers.at(i);
            }
        }
        batches.append(std::move(batch));
    }
    return batches;
}
