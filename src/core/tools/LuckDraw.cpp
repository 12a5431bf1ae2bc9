#include "core/tools/LuckDraw.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>

using namespace Qt::StringLiterals;

TLuckDraw::TRefusal TLuckDraw::Check(qsizetype lineCount, const QString &countText, int &count)
{
    if (lineCount <= 0)
        return TRefusal::NoNumbers;
    bool ok = false;
    const qint64 n = countText.trimmed().toLongLong(&ok);
    if (!ok || n <= 0)
        return TRefusal::NoCount;
    // Equal counts are refused too: a draw that takes every number picks nobody out.
    if (n >= lineCount)
        return TRefusal::CountTooLarge;
    count = static_cast<int>(n);
    return TRefusal::None;
}

QString TLuckDraw::RefusalText(TRefusal refusal)
{
    switch (refusal) {
    case TRefusal::None:
        return {};
    case TRefusal::NoNumbers:
        return u"请导入要抽奖的手机号码！"_s;
    case TRefusal::NoCount:
        return u"请设定中奖号码个数！"_s;
    case TRefusal::CountTooLarge:
        return u"中奖号码个数必须小于导入的号码个数！"_s;
    }
    return {};
}

QList<qsizetype> TLuckDraw::DrawIndexes(qsizetype lineCount, int count, QRandomGenerator &random)
{
    // A partial Fisher-Yates shuffle over a virtual array 0..lineCount-1: draw i picks one of
    // the positions not taken yet. Only the swapped positions are remembered, so a few winners
    // among millions of numbers cost a few entries. Same outcome as drawing again on repeats.
    QList<qsizetype> drawn;
    if (count <= 0 || lineCount <= 0)
        return drawn;
    const qsizetype n = qMin<qsizetype>(count, lineCount);
    drawn.reserve(n);
    QHash<qsizetype, qsizetype> moved;
    const auto at = [&moved](qsizetype i) { return moved.value(i, i); };
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype j = i + static_cast<qsizetype>(random.bounded(static_cast<quint64>(lineCount - i)));
        const qsizetype picked = at(j);
        moved.insert(j, at(i));
        drawn.append(picked);
    }
    return drawn;
}

QString TLuckDraw::WinnersText(const QStringList &lines, const QList<qsizetype> &indexes)
{
    QStringList winners;
    winners.reserve(indexes.size());
    for (qsizetype i : indexes)
        winners.append(lines.value(i));
    return winners.join(u',');
}

bool TLuckDraw::SaveWinners(const QString &fileName, const QString &text, QString *error)
{
    QSaveFile file(fileName);
    const QByteArray bytes = text.toUtf8() + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
