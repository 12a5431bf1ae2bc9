#pragma once

#include "core/customers/CustomerQuery.h"

#include <QDialog>

#include <utility>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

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
    QLineEdit *AddEdit(const char *name, const QString &column);
    QRadioButton *AddSexOption(const char *name, const QString &caption, const QString &value);

    QList<std::pair<QLineEdit *, QString>> m_edits;
    QPlainTextEdit *m_memMemo = nullptr;
    QLineEdit *m_edtSex = nullptr;
    QRadioButton *m_optNoSex = nullptr;
    QRadioButton *m_optAnd = nullptr;
    QCheckBox *m_chkLike = nullptr;
    QRadioButton *m_optCurrentType = nullptr;
    TAdSearchConditions m_filter;
};
