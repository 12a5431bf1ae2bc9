#pragma once

#include "core/customers/CustomerQuery.h"

#include <QDialog>

#include <memory>
#include <utility>

class QLineEdit;
namespace Ui {
class DlgAdSearch;
}

/// "高级查找": conditions on the standard customer fields, combined with "and" or "or", matched
/// anywhere in the value or exactly, in the current group or in all groups. Created once and
/// reused, so the conditions stay between searches. OK is refused while no condition is set.
class TDlgAdSearch final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDlgAdSearch)

public:
    explicit TDlgAdSearch(QWidget *parent = nullptr);
    ~TDlgAdSearch() override;

    /// The selected group (0 for none); set before showing.
    qint64 TypeId = 0;

    /// The conditions as set when the dialog was closed with OK.
    const TAdSearchConditions &Filter() const { return m_filter; }

    /// Empties every input and chooses "不限"; the options keep their state.
    void ClearConditions();

    void accept() override;

private:
    std::unique_ptr<Ui::DlgAdSearch> m_ui;
    /// The text inputs with the columns they match, in the order the conditions are joined.
    QList<std::pair<QLineEdit *, QString>> m_edits;
    TAdSearchConditions m_filter;
};
