#include "DlgQueryMobileCode.h"

#include "ui_DlgQueryMobileCode.h"

#include "app/MessageService.h"

#include "app/LogHandler.h"
#include "db/DataModule.h"

#include <QRegularExpressionValidator>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kInvalidNumber = QStringLiteral("无效的手机号码！");

} // namespace

TDlgQueryMobileCode::TDlgQueryMobileCode(TDataModule1 &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(std::make_unique<Ui::DlgQueryMobileCode>())
{
    m_ui->setupUi(this);
    m_ui->edtMobileNumber->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    setFixedSize(sizeHint());
    connect(m_ui->btnQuery, &QPushButton::clicked, this, &TDlgQueryMobileCode::btnQueryClick);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TDlgQueryMobileCode::reject);
    connect(&m_query, &QFutureWatcher<TMobileCodeQuery::TResult>::finished, this,
            &TDlgQueryMobileCode::QueryFinished);
}

TDlgQueryMobileCode::~TDlgQueryMobileCode()
{
    // The request holds nothing of the dialog; waiting keeps its result from arriving late.
    m_query.waitForFinished();
}

void TDlgQueryMobileCode::btnQueryClick()
{
    if (IsQuerying())
        return;
    const QString number = m_ui->edtMobileNumber->text();
    if (!TDataModule1::IsMobileNo(number)) {
        MsgInfo(kInvalidNumber);
        return;
    }
    m_ui->edtProvince->clear();
    m_ui->edtCity->clear();
    m_ui->edtSp->clear();
    const QString base = m_dm.GetSystemParamStr(TMobileCodeQuery::ParamName(), TMobileCodeQuery::DefaultBaseUrl());
    m_querying = true;
    m_ui->btnQuery->setEnabled(false);
    setCursor(Qt::BusyCursor);
    m_query.setFuture(QtConcurrent::run([base, number] { return TMobileCodeQuery::Query(base, number); }));
}

void TDlgQueryMobileCode::QueryFinished()
{
    m_querying = false;
    unsetCursor();
    m_ui->btnQuery->setEnabled(true);
    const TMobileCodeQuery::TResult result = m_query.result();
    switch (result.outcome) {
    case TMobileCodeQuery::TResult::Outcome::Found:
        m_ui->edtProvince->setText(result.location.province);
        m_ui->edtCity->setText(result.location.city);
        m_ui->edtSp->setText(result.location.sp);
        break;
    case TMobileCodeQuery::TResult::Outcome::NotFound:
        MsgInfo(TMobileCodeQuery::OutcomeText(result.outcome));
        break;
    case TMobileCodeQuery::TResult::Outcome::Failed:
        TLogHandler::Warn(QStringLiteral("number location lookup failed: ") + result.detail);
        MsgErr(TMobileCodeQuery::OutcomeText(result.outcome));
        break;
    }
    emit QueryEnded();
}
