#pragma once

#include <QString>

/// The caption under a list of rows: "共N条记录", or "正在统计记录数…" while the rows are being
/// counted (`count` < 0).
inline QString RecordCountText(qint64 count)
{
    if (count < 0)
        return QStringLiteral("正在统计记录数…");
    return QStringLiteral("共") + QString::number(count) + QStringLiteral("条记录");
}
