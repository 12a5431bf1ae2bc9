/*
 * Reads the first sheet of a workbook into the temporary table tmpCustomerExcel for a variable
 * send, and turns each way the load can stop into message box text. LoadVarWorkbook opens the
 * book, checks that the second row starts with a mobile number, and takes row one's titles as the
 * variable names. It then creates the table and inserts, inside one transaction on temporary
 * tables, every row whose first cell is a number.
 */
#include "core/sending/VarWorkbook.h"

#include "core/db/DataModule.h"
#include "core/office/WorkbookReader.h"
#include "core/sending/SendRecordStore.h"
#include "core/util/MobileNoFilter.h"
#include "core/util/Texts.h"

QString TVarWorkbookLoad::Message() const
{
    switch (Result) {
    case Status::Ok:
        return QString();
    case Status::OpenFailed:
        return QStringLiteral("无法打开文件>>") + Error;
    case Status::NoData:
        return S(CommonTexts::FileHasNoData);
    case Status::NotMobileFirst:
        return QStringLiteral("文件的第一列必须为手机号码！");
    }
    return QString();
}

TVarWorkbookLoad LoadVarWorkbook(TDataModule1 &dm, const QString &path)
{
    // Result starts as OpenFailed, so the early returns that set only Error report a failed open.
    TVarWorkbookLoad load;
    QString error;
    const std::unique_ptr<TWorkbookReader> book = OpenWorkbook(path, error);
    if (!book) {
        load.Error = error;
        return load;
    }
    if (book->SheetCount() < 1) {
        load.Result = TVarWorkbookLoad::Status::NoData;
        return load;
    }
    if (!book->SelectSheet(0)) {
        load.Error = book->LastError();
        return load;
    }
    // Only the first data row (index 1) is tested here; later rows that are not numbers are
    // skipped by the loop below instead of failing the load.
    if (!TMobileNoFilter::IsMobileNo(book->CellPlainText(1, 0))) {
        load.Result = TVarWorkbookLoad::Status::NotMobileFirst;
        return load;
    }
    // Columns from A to the last used one; a sheet whose data starts further right still
    // keeps A as the number column.
    const int columns = book->LastCol() + 1;
    for (int c = 0; c < columns; ++c) {
        QString title = book->CellText(0, c).trimmed();
        title.remove(QLatin1Char('\r'));
        title.remove(QLatin1Char('\n'));
        load.Variables.append(title);
    }
    TSendRecordStore(dm).CreateSmsVarTempTable(QStringLiteral("tmpCustomerExcel"), load.Variables);

    QStringList columnNames;
    QStringList marks;
    for (int c = 1; c <= columns; ++c) {
        columnNames.append(QStringLiteral("field%1").arg(c));
        marks.append(QStringLiteral("?"));
    }
    Database &db = dm.Db();
    // All inserts share one transaction, so a failed row or commit leaves none of them, and Rows
    // is reset to 0.
    Transaction tx(db, Transaction::Scope::TempTablesOnly);
    Statement insert(db, QStringLiteral("insert into tmpCustomerExcel (") + columnNames.join(QLatin1Char(',')) +
                             QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    bool ok = tx.active() && insert.ok();
    for (int r = 1; ok && r <= book->LastRow(); ++r) {
        // The number column is the number itself; every other column is a text the
        // recipient reads, as the sheet shows it.
        if (!TMobileNoFilter::IsMobileNo(book->CellPlainText(r, 0)))
            continue;
        for (int c = 0; c < columns; ++c)
            insert.bind(c + 1, c == 0 ? book->CellPlainText(r, c) : book->CellText(r, c));
        ok = insert.exec();
        if (ok)
            ++load.Rows;
    }
    if (!ok || !tx.commit()) {
        tx.rollback();
        load.Rows = 0;
    }
    load.Result = TVarWorkbookLoad::Status::Ok;
    return load;
}
