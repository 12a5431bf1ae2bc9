#pragma once

#include "core/sending/VarSendCount.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TDataModule1;

/// The recipient tables of a variable send and the preview of its texts. Both recipient
/// tables are temporary tables of the main connection with text columns field1, field2, ...
/// (field1 the mobile number, then one column per further variable):
/// - "tmpCustomerInfo": customers of chosen groups, variables "手机", "姓名", "称呼";
/// - "tmpCustomerExcel": the rows of a workbook (see LoadVarWorkbook).
///
/// Table names go into SQL text, so every operation accepts only the fixed names below; all
/// values are bound.
class TVarRecipients final
{
public:
    static QString CustomerTable() { return QStringLiteral("tmpCustomerInfo"); }
    static QString ExcelTable() { return QStringLiteral("tmpCustomerExcel"); }
    /// The recipients of a stored variable send that is sent again: field1 the number, field2
    /// the text it was filled with (ResendFields, text ResendNote).
    static QString ResendTable() { return QStringLiteral("tmpResendVar"); }
    static QStringList ResendFields();
    static QString ResendNote();
    /// Fills ResendTable (created on first use, emptied otherwise) with `recipients` (number,
    /// stored text), in one transaction. On failure `error` gets the engine's text.
    static bool FillResendTable(TDataModule1 &dm, const QList<QPair<QString, QString>> &recipients,
                                QString *error = nullptr);
    /// The preview's rows: field1 the number, field2 the filled text, field3 its units.
    static QString PreviewTable() { return QStringLiteral("tmpSmsVarPreview"); }
    /// The variables of the customer source, in column order.
    static QStringList CustomerFields();
    static bool IsRecipientTable(const QString &table);

    /// Adds the number, name and form of address of the signed-in account's customers of each
    /// group to tmpCustomerInfo, skipping numbers the table already holds (so adding a group
    /// twice adds its customers once). Numbers are taken as stored; a customer without one is
    /// left out, as there is nothing to send to. Returns the rows added;
    /// a failure stops the work and keeps what was added before it.
    static int AddCustomerTypes(TDataModule1 &dm, const QList<qint64> &typeIds);

    /// Rows of `table` that have a number; 0 on any failure.
    static int Count(TDataModule1 &dm, const QString &table);
    /// Whether `table` has a row with a number (without counting them all).
    static bool HasRows(TDataModule1 &dm, const QString &table);
    /// Up to `limit` rows of `table` after row id `after`, in row id order, each with its
    /// first `columns` values. False on failure.
    static bool ReadRows(TDataModule1 &dm, const QString &table, int columns, qint64 after, int limit,
                         QList<TVarRow> &rows);
    /// Deletes the rows with the given row ids, in one transaction.
    static bool DeleteRows(TDataModule1 &dm, const QString &table, const QList<qint64> &rowIds,
                           QString *error = nullptr);
    /// Deletes every row of `table`. On failure `error` gets the engine's text.
    static bool Clear(TDataModule1 &dm, const QString &table, QString *error = nullptr);
    /// Deletes, in one transaction, every row whose number is one of `numbers` (a number that
    /// occurs twice goes twice). Nothing changes on failure; `error` gets the engine's text.
    static bool DeleteNumbers(TDataModule1 &dm, const QString &table, const QStringList &numbers,
                              QString *error = nullptr);

    struct TPreview
    {
        bool Ok = false;
        int Rows = 0;  ///< rows written to the preview table
        int Units = 0; ///< their billing units together
    };
    /// Fills the preview table (created on first use, emptied otherwise) with one row per
    /// recipient of `table`, in table order: the number, `note` filled from the row's values
    /// (as the send fills it, "," and ";" in values in their full-width forms) and its units.
    /// One transaction; on failure the table is left empty and Ok is false.
    static TPreview BuildPreview(TDataModule1 &dm, const QString &note, const QStringList &fields,
                                 const QString &table);
};
