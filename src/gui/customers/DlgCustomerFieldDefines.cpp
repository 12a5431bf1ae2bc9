#include "gui/customers/DlgCustomerFieldDefines.h"

#include "ui_DlgCustomerFieldDefines.h"

#include "gui/widgets/Job.h"
#include "gui/widgets/MessageService.h"
#include "core/customers/CustomerTexts.h"
#include "core/db/DataModule.h"
#include "core/util/Texts.h"

#include <QAbstractTableModel>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>

#include <QMap>

#include <functional>

namespace {

// The editable columns of a grid and the row field each one shows.
enum class TCol
{
    CustomName,
    Title,
    IsUsed,
    IsDisplay,
    IsAutoRemind
};

struct TColumn
{
    TCol col;
    const char16_t *caption;
    int width;
    bool editable;
};

constexpr char16_t kTitleCaption[] = u"名称";
constexpr char16_t kShownCaption[] = u"是否显示";

const QList<TColumn> kStandardColumns = {
    {TCol::Title, kTitleCaption, 200, false},
    {TCol::IsDisplay, kShownCaption, 80, true},
};
const QList<TColumn> kCustomColumns = {
    {TCol::CustomName, u"字段类型", 100, false},
    {TCol::Title, kTitleCaption, 120, true},
    {TCol::IsUsed, u"是否启用", 80, true},
    {TCol::IsDisplay, kShownCaption, 80, true},
    {TCol::IsAutoRemind, u"是否自动提醒", 100, true},
};
// Automatic reminders are set in the reminder settings; the column stays hidden here.
constexpr int kAutoRemindColumn = 4;

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

/// The rows of one grid (standard or custom fields) over the session's rows, with the pending
/// changes of rows not yet posted. A click on a check box reaches the model before the view
/// makes that row current, so an edit of any row is kept as that row's pending change; the
/// dialog posts it when the user leaves the row, and every row's on "保存".
class TFieldDefinesModel final : public QAbstractTableModel
{
public:
    TFieldDefinesModel(TFieldDefinesEdit &edit, bool custom, QObject *parent)
        : QAbstractTableModel(parent), m_edit(edit), m_custom(custom),
          m_columns(custom ? kCustomColumns : kStandardColumns)
    {
    }

    /// Called after row `row` was edited.
    std::function<void(int row, int column)> OnEdited;

    void Reload()
    {
        beginResetModel();
        m_indexes.clear();
        m_pending.clear();
        for (int i = 0; i < m_edit.Rows().size(); ++i) {
            if (m_edit.Rows().at(i).Custom() == m_custom)
                m_indexes.append(i);
        }
        endResetModel();
    }

    bool HasPending(int row) const { return m_pending.contains(row); }
    QList<int> PendingRows() const { return m_pending.keys(); }

    /// Posts the pending change of `row`: true when it was taken (or there was none), false
    /// with the refusal text. A refused change is dropped.
    bool Post(int row, QString *refusal)
    {
        const auto pending = m_pending.constFind(row);
        if (pending == m_pending.cend())
            return true;
        const TFieldDefineRow changed = pending.value();
        m_pending.erase(pending);
        const bool taken = m_edit.Post(m_indexes.at(row), changed, refusal);
        emit dataChanged(index(row, 0), index(row, columnCount({}) - 1));
        return taken;
    }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_indexes.size());
    }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
            return QString::fromUtf16(m_columns.at(section).caption);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (!index.isValid() || !m_columns.at(index.column()).editable)
            return f;
        return m_columns.at(index.column()).col == TCol::Title ? f | Qt::ItemIsEditable : f | Qt::ItemIsUserCheckable;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const TFieldDefineRow row = Row(index.row());
        const TCol col = m_columns.at(index.column()).col;
        switch (col) {
        case TCol::CustomName:
            return role == Qt::DisplayRole ? QVariant(row.CustomName) : QVariant();
        case TCol::Title:
            return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(row.Title) : QVariant();
        default:
            if (role == Qt::CheckStateRole)
                return Flagged(row, col) ? Qt::Checked : Qt::Unchecked;
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
            return false;
        const int r = index.row();
        TFieldDefineRow row = Row(r);
        const TCol col = m_columns.at(index.column()).col;
        if (col == TCol::Title && role == Qt::EditRole)
            row.Title = value.toString();
        else if (role == Qt::CheckStateRole)
            SetFlag(row, col, value.toInt() == Qt::Checked);
        else
            return false;
        m_pending.insert(r, row);
        emit dataChanged(index, index);
        if (OnEdited)
            OnEdited(r, index.column());
        return true;
    }

    /// The row as shown: the pending change when there is one, else the session's row.
    TFieldDefineRow Row(int r) const
    {
        return m_pending.value(r, m_edit.Rows().at(m_indexes.at(r)));
    }

private:
    static bool Flagged(const TFieldDefineRow &row, TCol col)
    {
        switch (col) {
        case TCol::IsUsed:
            return row.Used();
        case TCol::IsDisplay:
            return row.Displayed();
        case TCol::IsAutoRemind:
            return row.AutoRemind();
        default:
            return false;
        }
    }
    static void SetFlag(TFieldDefineRow &row, TCol col, bool on)
    {
        if (col == TCol::IsUsed)
            row.IsUsed = Flag(on);
        else if (col == TCol::IsDisplay)
            row.IsDisplay = Flag(on);
        else if (col == TCol::IsAutoRemind)
            row.IsAutoRemind = Flag(on);
    }

    TFieldDefinesEdit &m_edit;
    bool m_custom;
    QList<TColumn> m_columns;
    QList<int> m_indexes;
    QMap<int, TFieldDefineRow> m_pending; ///< by grid row
};

TDlgCustomerFieldDefines::TDlgCustomerFieldDefines(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_edit(dm), m_job(new TJob(this)),
      m_ui(std::make_unique<Ui::DlgCustomerFieldDefines>()), m_standard(new TFieldDefinesModel(m_edit, false, this)), m_custom(new TFieldDefinesModel(m_edit, true, this))
{
    m_ui->setupUi(this);
    m_tabs = m_ui->PageControl1;
    m_gridStandard = m_ui->DBGridEh1;
    m_gridCustom = m_ui->DBGridEh2;
    m_gridStandard->setModel(m_standard);
    m_gridCustom->setModel(m_custom);
    for (int c = 0; c < kStandardColumns.size(); ++c)
        m_gridStandard->setColumnWidth(c, kStandardColumns.at(c).width);
    for (int c = 0; c < kCustomColumns.size(); ++c)
        m_gridCustom->setColumnWidth(c, kCustomColumns.at(c).width);
    m_gridCustom->setColumnHidden(kAutoRemindColumn, true);

    // Leaving a row posts its change, as a data-aware grid does. An edit of another row (a
    // check box clicked there) makes that row the current one, which posts the row left.
    for (auto [model, grid] : {std::pair{m_standard, m_gridStandard}, std::pair{m_custom, m_gridCustom}}) {
        connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, model, grid](const QModelIndex &current, const QModelIndex &previous) {
                    if (previous.isValid() && current.row() != previous.row() && model->HasPending(previous.row()))
                        PostPending(model, grid, previous.row(), true);
                });
        model->OnEdited = [grid](int row, int column) {
            if (grid->currentIndex().row() != row)
                grid->setCurrentIndex(grid->model()->index(row, column));
        };
    }
}

TDlgCustomerFieldDefines::~TDlgCustomerFieldDefines() = default;

void TDlgCustomerFieldDefines::LoadDefines()
{
    if (!m_edit.Load())
        MsgErr(S(CommonTexts::DbError) + m_edit.LastError());
    m_standard->Reload();
    m_custom->Reload();
}

void TDlgCustomerFieldDefines::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        LoadDefines();
        m_tabs->setCurrentIndex(0);
        for (QTableView *grid : {m_gridStandard, m_gridCustom}) {
            if (grid->model()->rowCount() > 0)
                grid->setCurrentIndex(grid->model()->index(0, 0));
        }
    }
    QDialog::showEvent(event);
}

bool TDlgCustomerFieldDefines::PostPending(TFieldDefinesModel *model, QTableView *grid, int row, bool stay)
{
    QString refusal;
    if (model->Post(row, &refusal))
        return true;
    MsgWarn(refusal);
    // A repeated title keeps the user on the row, to choose another one.
    if (stay && refusal == TFieldDefinesEdit::DuplicateTitleText() && row >= 0)
        grid->setCurrentIndex(model->index(row, grid->currentIndex().column() < 0 ? 0 : grid->currentIndex().column()));
    return false;
}

void TDlgCustomerFieldDefines::accept()
{
    if (m_job->IsRunning())
        return; // saved already; the day index is being built
    // A title still open in its editor was committed when the editor lost the focus to the
    // button; what each grid holds now is posted.
    bool ok = true;
    for (auto [model, grid] : {std::pair{m_standard, m_gridStandard}, std::pair{m_custom, m_gridCustom}}) {
        for (const int row : model->PendingRows())
            ok = PostPending(model, grid, row, false) && ok;
    }
    if (!ok)
        return; // the refused change was dropped; the user sees the row as stored and may try again
    if (!m_edit.Save()) {
        MsgErr(S(CommonTexts::DbError) + m_edit.LastError());
        return;
    }
    const QStringList fields = MissingDayIndexes(m_dm);
    if (fields.isEmpty())
        return Saved();
    // The definitions are saved; a cancelled or failed index leaves the reminders right, only
    // slower, and the next save of the dialog builds it.
    auto error = std::make_shared<QString>();
    m_job->Start(
        S(CustomerTexts::BuildingDayIndex),
        [file = m_dm.DatabaseFile(), fields, error](const TJobProgress &progress) {
            BuildDayIndexes(file, fields, progress, error.get());
        },
        [this, error](bool) {
            if (!error->isEmpty())
                MsgWarn(S(CustomerTexts::DayIndexFailed) + *error);
            Saved();
        });
}

void TDlgCustomerFieldDefines::Saved()
{
    QDialog::accept();
    if (OnSaved)
        OnSaved();
}
