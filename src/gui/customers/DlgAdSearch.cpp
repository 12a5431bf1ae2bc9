/*
 * Collects advanced search conditions into a TAdSearchConditions. Each column is paired with the
 * input named "edt" plus that column. The sex radio buttons write their value into edtSex, which
 * accept reads back. accept keeps the conditions only when at least one is set, so Filter() always
 * holds the last accepted search.
 */
#include "gui/customers/DlgAdSearch.h"

#include "ui_DlgAdSearch.h"

#include "gui/widgets/MessageService.h"

namespace {

// The conditions' column names, in the order they are joined; the inputs are named after them.
constexpr const char16_t *kColumns[] = {u"MobileNumber", u"Name",    u"Appellation", u"Fax",     u"Telephone",
                                        u"Email",        u"QQ",      u"Company",     u"PostCode", u"Address"};

} // namespace

TDlgAdSearch::TDlgAdSearch(QWidget *parent) : QDialog(parent), m_ui(std::make_unique<Ui::DlgAdSearch>())
{
    m_ui->setupUi(this);
    for (const char16_t *column : kColumns) {
        const QString name = QString::fromUtf16(column);
        // findChild gives null when no input has that name, so the form needs an input for every
        // listed column, for example "edtEmail".
        m_edits.append({findChild<QLineEdit *>(QStringLiteral("edt") + name), name});
    }
    const std::pair<QRadioButton *, QString> sexes[] = {
        {m_ui->optNoSex, QString()}, {m_ui->optMan, QStringLiteral("1")}, {m_ui->optMale, QStringLiteral("2")}};
    for (const auto &[opt, value] : sexes) {
        connect(opt, &QRadioButton::toggled, this, [this, value = value](bool on) {
            if (on)
                m_ui->edtSex->setText(value);
        });
    }
    connect(m_ui->btnClear, &QPushButton::clicked, this, &TDlgAdSearch::ClearConditions);
    ClearConditions();
}

TDlgAdSearch::~TDlgAdSearch() = default;

void TDlgAdSearch::ClearConditions()
{
    for (const auto &edit : std::as_const(m_edits))
        edit.first->clear();
    m_ui->memMemo->clear();
    m_ui->optNoSex->setChecked(true);
    m_ui->edtSex->clear();
}

void TDlgAdSearch::accept()
{
    TAdSearchConditions filter;
    for (const auto &[edit, column] : std::as_const(m_edits))
        filter.Inputs.append({column, edit->text()});
    // Memo and Sex are appended after the listed columns, so they come last in the join order.
    filter.Inputs.append({QStringLiteral("Memo"), m_ui->memMemo->toPlainText()});
    filter.Inputs.append({QStringLiteral("Sex"), m_ui->edtSex->text()});
    filter.MatchAll = m_ui->optAnd->isChecked();
    filter.Like = m_ui->chkLike->isChecked();
    filter.CurrentType = m_ui->optCurrentType->isChecked();
    filter.TypeId = TypeId;
    // An empty filter keeps the dialog open and leaves the previous Filter() unchanged.
    if (filter.IsEmpty()) {
        MsgInfo(QStringLiteral("请设置查询条件！"));
        return;
    }
    m_filter = filter;
    QDialog::accept();
}
