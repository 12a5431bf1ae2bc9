#pragma once

#include "core/templates/SmsNoteImport.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QListWidget;
class QWidget;
class TJob;
class TWorkbookReader;

/// The sheet box and the column check list of an import dialog. Opens the chosen workbook and
/// reads the chosen sheet off the user-interface thread, then lists the sheet's columns, each
/// item carrying its 0-based column index (Qt::UserRole).
class TSheetColumnsPicker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSheetColumnsPicker)

public:
    /// Labels the columns of the selected sheet; runs off the user-interface thread.
    using Labeller = std::function<QList<TSheetColumn>(const TWorkbookReader &)>;

    TSheetColumnsPicker(QWidget *dialog, QComboBox *sheets, QListWidget *columns, TJob &job,
                        Labeller labeller);
    ~TSheetColumnsPicker() override;

    /// Forgets the workbook and empties both lists.
    void Clear();
    /// Opens `fileName` and lists its sheets and the first sheet's columns. `done(true)` once
    /// listed; `done(false)` when the user cancelled, the file could not be read (error box
    /// "打开文件失败！") or it has no sheet (information "选择的文件无数据！").
    void Open(const QString &fileName, std::function<void(bool listed)> done);
    /// The workbook with the listed sheet selected; null when none is.
    std::shared_ptr<const TWorkbookReader> Reader() const;
    /// The column indexes of the ticked items, in list order.
    QList<int> CheckedColumns() const;
    /// Ticks or unticks every item.
    void CheckAll(bool checked);
    /// Ticks the item of column `col` (nothing when it is not listed).
    void Check(int col);

signals:
    /// The columns of a newly selected sheet are listed (the dialog applies its column choice).
    void ColumnsListed();

private:
    void SheetChosen(int index);
    void ListColumns(const QList<TSheetColumn> &columns);

    QWidget *m_dialog;
    QComboBox *m_sheets;
    QListWidget *m_columns;
    TJob &m_job;
    Labeller m_labeller;
    std::shared_ptr<TWorkbookReader> m_reader;
};
