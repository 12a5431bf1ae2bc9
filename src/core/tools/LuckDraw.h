#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QRandomGenerator;

/// The lucky draw's rules without a window: which draws are refused, the drawing of distinct
/// winners, their text and the winner file.
class TLuckDraw final
{
public:
    TLuckDraw() = delete;

    /// Why a draw cannot start, checked in this order.
    enum class TRefusal {
        None,
        NoNumbers,     ///< the number list is empty
        NoCount,       ///< the winner count is empty, not a number or not above 0
        CountTooLarge, ///< the winner count is not below the number of lines
    };
    /// Checks a draw of `countText` winners among `lineCount` lines; `count` gets the winner
    /// count when the draw may start.
    static TRefusal Check(qsizetype lineCount, const QString &countText, int &count);
    /// The message of a refusal (empty for None).
    static QString RefusalText(TRefusal refusal);

    /// `count` different line indexes in [0, `lineCount`), in the order drawn; every ordered
    /// choice is equally likely. Needs 0 <= count <= lineCount. Time and memory grow with
    /// `count`, not with `lineCount`.
    static QList<qsizetype> DrawIndexes(qsizetype lineCount, int count, QRandomGenerator &random);

    /// The lines at `indexes`, in that order, joined by ",".
    static QString WinnersText(const QStringList &lines, const QList<qsizetype> &indexes);

    /// Writes `text` as one line to `fileName`; an existing file is replaced only when the
    /// whole text was written. False with `error` set on failure.
    static bool SaveWinners(const QString &fileName, const QString &text, QString *error = nullptr);
};
