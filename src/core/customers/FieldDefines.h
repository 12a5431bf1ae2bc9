#pragma once

#include <QList>
#include <QString>

/// One default field definition of a new user (a row of FieldDefines), all texts.
struct TFieldDefine
{
    QString TableName;
    QString FieldName;
    QString CustomName;
    QString Title;
    QString IsDisplay;
    QString IsUsed;
    QString IsCustom;
    QString IsDate;
    QString StdExcelColumn;
    QString StdTextColumn;
    QString IsAutoRemind;
};

/// The 33 definitions every new user gets, in id order: 13 standard fields, ten custom text
/// fields and ten custom date fields. They are also the known columns of CustomerInfo: a field
/// name goes into SQL text only after it was found in this list.
const QList<TFieldDefine> &DefaultFieldDefines();

/// Whether `name` is one of the customer columns above (exact spelling).
bool IsCustomerFieldName(const QString &name);
