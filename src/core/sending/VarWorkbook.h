#pragma once

#include <QString>
#include <QStringList>

class TDataModule1;

/// Loads a variable send's recipients from a workbook into tmpCustomerExcel: the first row of
/// the first sheet names the variables, the first column holds the mobile number, and rows
/// whose first cell is not a mobile number are skipped.
struct TVarWorkbookLoad
{
    enum class Status {
        Ok,
        OpenFailed,   ///< Error holds the reader's text; shown after "无法打开文件>>"
        NoData,       ///< "选择的文件无数据！"
        NotMobileFirst ///< "文件的第一列必须为手机号码！"
    };
    Status Result = Status::OpenFailed;
    QString Error;
    QStringList Variables; ///< the trimmed titles of row 1, one per column from A
    int Rows = 0;          ///< recipients loaded

    /// The message box text for a failed load.
    QString Message() const;
};

TVarWorkbookLoad LoadVarWorkbook(TDataModule1 &dm, const QString &path);
