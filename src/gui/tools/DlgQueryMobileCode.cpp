/*
 * Looks up one number. btnQueryClick checks it, clears the results and reads the service base
 * address. With no address it shows only the offline carrier; otherwise Jobs::RunThenCallback runs
 * TMobileCodeQuery::Query on a worker and hands the result to QueryFinished. m_querying and the
 * disabled button keep a second request from starting meanwhile.
 */
#include "gui/tools/DlgQueryMobileCode.h"

#include "ui_DlgQueryMobileCode.h"

#include "gui/widgets/MessageService.h"
#include "gui/widgets/Job.h"

#include "core/app/LogHandler.h"
#include "core/db/DataModule.h"

#include <QLayout>
#include <QRegularExpressionValidator>

namespace {

const QString kInvalidNumber = QStringLiteral("无效的手机号码！");
const QString kNoService =
    QStringLiteral("未设置号码归属地查询服务地址（可在“系统设置”中填写），省市无法查询，运营商按号段判断（离线）。");
const QString kServiceFailed = QStringLiteral("归属地查询服务未能回答，运营商按号段判断（离线）。");
const QString kOfflineMark = QStringLiteral("（号段，离线）");

} // namespace

TDlgQueryMobileCode::TDlgQueryMobileCode(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(std::make_unique<Ui::DlgQueryMobileCode>())
{
    m_ui->setupUi(this);
    // Only digits can be typed; the full number check comes at query time.
    m_ui->edtMobileNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // Room for the note under the results; the height follows it.
    setMinimumWidth(sizeHint().width() + 80);
    // The fixed-size constraint makes the dialog follow its layout, so it grows when the note
    // shows and shrinks when it is hidden.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_ui->btnQuery, &QPushButton::clicked, this, &TDlgQueryMobileCode::btnQueryClick);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TDlgQueryMobileCode::reject);
}

// The request holds nothing of the dialog: one still running when it goes is left to end,
// and its answer is dropped.
TDlgQueryMobileCode::~TDlgQueryMobileCode() = default;

void TDlgQueryMobileCode::btnQueryClick()
{
    if (IsQuerying())
        return;
    const QString number = m_ui->edtMobileNumber->text();
    // A rejected number returns before anything is cleared and without emitting QueryEnded.
    if (!TDataModule1::IsMobileNo(number)) {
        MsgInfo(kInvalidNumber);
        return;
    }
    m_ui->edtProvince->clear();
    m_ui->edtCity->clear();
    m_ui->edtSp->clear();
    ShowNote(QString());
    // Kept for ShowOffline, which runs after the answer arrives, when the edit may already hold
    // another text.
    m_number = number;
    const QString base =
        m_dm.GetSystemParamStr(TMobileCodeQuery::ParamName(), TMobileCodeQuery::DefaultBaseUrl()).trimmed();
    if (base.isEmpty()) {
        ShowOffline(kNoService);
        emit QueryEnded();
        return;
    }
    m_querying = true;
    m_ui->btnQuery->setEnabled(false);
    // The busy cursor and the disabled button last until QueryFinished resets them.
    setCursor(Qt::BusyCursor);
    Jobs::RunThenCallback(
        this, [base, number] { return TMobileCodeQuery::Query(base, number); },
        [this](const TMobileCodeQuery::TResult &result) { QueryFinished(result); });
}

void TDlgQueryMobileCode::QueryFinished(const TMobileCodeQuery::TResult &result)
{
    m_querying = false;
    unsetCursor();
    m_ui->btnQuery->setEnabled(true);
    switch (result.outcome) {
    case TMobileCodeQuery::TResult::Outcome::Found:
        m_ui->edtProvince->setText(result.location.province);
        m_ui->edtCity->setText(result.location.city);
        m_ui->edtSp->setText(result.location.sp);
        break;
    // No location and a failed request both fall back to the offline carrier; only a failure logs
    // the service's detail.
    case TMobileCodeQuery::TResult::Outcome::NotFound:
        ShowOffline(kServiceFailed);
        MsgInfo(TMobileCodeQuery::OutcomeText(result.outcome));
        break;
    case TMobileCodeQuery::TResult::Outcome::Failed:
        TLogHandler::Warn(QStringLiteral("number location lookup failed: ") + result.detail);
        ShowOffline(kServiceFailed);
        MsgErr(TMobileCodeQuery::OutcomeText(result.outcome));
        break;
    }
    emit QueryEnded();
}

void TDlgQueryMobileCode::ShowOffline(const QString &note)
{
    const QString carrier = TMobileCodeQuery::OfflineCarrier(m_dm.Db(), m_number);
    // An unknown prefix leaves the carrier empty, without the offline mark.
    m_ui->edtSp->setText(carrier.isEmpty() ? QString() : carrier + kOfflineMark);
    ShowNote(note);
}

void TDlgQueryMobileCode::ShowNote(const QString &note)
{
    m_ui->lblNote->setText(note);
    m_ui->lblNote->setVisible(!note.isEmpty());
}
