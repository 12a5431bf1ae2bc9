#pragma once

#include <QString>

/// Messages of the workbook layer. Callers show them after their own prefix, so they are
/// short, end without punctuation and speak the user's language.
struct TOfficeTexts final
{
    static QString CannotRead() { return QStringLiteral("无法读取文件"); }
    static QString EmptyFile() { return QStringLiteral("文件是空的"); }
    static QString NotWorkbook() { return QStringLiteral("文件不是Excel工作簿（.xls或.xlsx）"); }
    static QString Encrypted() { return QStringLiteral("工作簿设置了密码，请先取消密码"); }
    static QString Damaged() { return QStringLiteral("工作簿已损坏，无法读取"); }
    static QString TooLarge() { return QStringLiteral("工作表太大，无法读取"); }
    static QString Cancelled() { return QStringLiteral("已取消"); }
    static QString NoSheet() { return QStringLiteral("工作表不存在"); }
    static QString CannotWrite() { return QStringLiteral("无法写入文件"); }
    static QString RowOrder() { return QStringLiteral("行必须按顺序写入"); }
};
