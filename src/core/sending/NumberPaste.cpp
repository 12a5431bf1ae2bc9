/*
 * Merges pasted text into a deduplicated number list line by line without copying the lines.
 * Trimmed narrows string views in place, and TMobileNoFilter::AddLine appends each line's numbers
 * to the list while checking them against the shared TMobileNoSet. The loop reports progress and
 * polls cancellation only once every kReportEvery lines.
 */
#include "core/sending/NumberPaste.h"

#include "core/util/MobileNoFilter.h"
#include "core/util/MobileNoSet.h"

namespace {

constexpr qsizetype kMobileLength = 11;
// How many lines go by between two looks at the cancel flag and two progress reports.
constexpr int kReportEvery = 4096;

bool IsBlank(QChar c)
{
    return c.unicode() <= u' ';
}

QStringView Trimmed(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

} // namespace

QString TrimSmsText(const QString &text)
{
    const QStringView trimmed = Trimmed(text);
    // Returns the original string when nothing was trimmed, which avoids building a copy.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QStringList MergePastedNumbers(const QStringList &current, QStringView pasted, const std::atomic<bool> *cancel,
                               std::atomic<qint64> *done, bool *cancelled)
{
    if (cancelled)
        *cancelled = false;
    QStringList list;
    // The estimate assumes one eleven-character number plus one line break per line.
    list.reserve(current.size() + pasted.size() / (kMobileLength + 1) + 1);
    TMobileNoSet taken;
    taken.reserve(list.capacity());
    // Entries of current go through the same set, so duplicates already in current are dropped
    // too.
    for (const QString &number : current) {
        if (taken.insert(number))
            list.append(number);
    }

    qsizetype start = 0;
    int lines = 0;
    const qsizetype size = pasted.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && pasted[end] != u'\n' && pasted[end] != u'\r')
            ++end;
        const QStringView line = Trimmed(pasted.sliced(start, end - start));
        TMobileNoFilter::AddLine(line, list, taken);
        // Skips the single CR or LF; a CR LF pair therefore yields an empty line between them.
        start = end + 1;
        if (++lines % kReportEvery == 0) {
            if (done)
                done->store(start);
            if (cancel && cancel->load()) {
                if (cancelled)
                    *cancelled = true;
                return {};
            }
        }
    }
    if (done)
        done->store(size);
    return list;
}
