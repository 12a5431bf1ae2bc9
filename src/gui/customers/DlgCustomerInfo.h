#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <utility>

class QLineEdit;
class TDataModule1;
class TFrmCustomField;
namespace Ui {
class DlgCustomerInfo;
}

/// "增加客户资料" / "修改客户资料": one customer of the signed-in user, with the standard
/// fields on the first tab and one row per custom field that is switched on and shown on the
/// second. Created once and reused: set ID (-1 for a new customer), TypeId and
/// OnRecordChanged, then show it modally. OK saves and closes; with "保存后继续添加" ticked it
/// saves, empties the inputs and stays open for the next customer. A refused or failed save
/// keeps the dialog open with the typed values.
class TDlgCustomerInfo final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgCustomerInfo)

public:
    explicit TDlgCustomerInfo(TDataModule1 &dm, QWidget *parent = nullptr);
    ~TDlgCustomerInfo() override;

    qint64 ID = -1;
    qint64 TypeId = 0;
    /// Set when the field definitions were edited from this dialog.
    bool FieldsChanged = false;
    /// Called after each save: with no sender for a new customer, with the dialog for an edit.
    std::function<void(QObject *sender)> OnRecordChanged;
    /// Shows the field definitions dialog; true when it was saved.
    std::function<bool()> EditFieldDefines;

    /// Rebuilds the custom rows from the definitions, keeping the typed values of columns
    /// that are still shown.
    void LoadCustomFields();
    /// Empties the inputs for a new customer: dates today, sex "男".
    void ClearInputs();
    /// Checks and writes the customer; false (after a message) when refused or failed.
    bool SaveCustomer();

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Prepare();
    void LoadCustomer();
    /// The customer columns with the values to store, standard inputs first, then custom rows.
    QList<std::pair<QString, QString>> FieldValues() const;
    QStringList FieldList() const;
    void btnFieldDefinesClick();

    TDataModule1 &m_dm;
    std::unique_ptr<Ui::DlgCustomerInfo> m_ui;
    QList<std::pair<QString, QLineEdit *>> m_edits; ///< column, input (in field-list order)
    QList<TFrmCustomField *> m_customFields;
};
