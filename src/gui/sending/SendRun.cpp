#include "gui/sending/SendRun.h"

#include "gui/widgets/MessageService.h"

#include "core/sending/SendTexts.h"

#include <QWidget>

namespace {
const char16_t kChecking[] = u"正在检查，请稍候...";
const char16_t kGoOn[] = u"\r\n\r\n确定要继续发送吗？";
} // namespace

TSendRun::TSendRun(TDataModule1 &dm, TSmsInterface &sms, TSendOptions &options, QList<QWidget *> inputs,
                   std::function<void()> focusNumbers, QObject *parent)
    : QObject(parent), m_options(options), m_inputs(std::move(inputs)), m_focusNumbers(std::move(focusNumbers)),
      m_session(dm, sms)
{
    // Until the user agreed to the send, the panel says that it is being checked: "正在发送"
    // under the question would tell them it went already.
    connect(&m_session, &TSendSession::Status, this, [this](const QString &text) {
        emit ProgressChanged(m_confirmed || text != S(SendTexts::Sending) ? text : S(kChecking));
    });
    // A notice comes before the question (values that will go out changed): the user may still
    // decide not to send.
    connect(&m_session, &TSendSession::Notice, this, [this](const QString &text) {
        if (!MsgConf(text + S(kGoOn)))
            m_session.Stop();
    });
    connect(&m_session, &TSendSession::Finished, this, &TSendRun::Finished);
    // The checks before a send ask once, after the page's own checks, before anything is
    // stored or submitted; "取消" leaves the tab as it was.
    m_session.Confirm = [this](const TSendPreview &preview, const std::function<void(bool)> &answer) {
        if (!preview.Findings.isEmpty()) {
            emit ProgressChanged(QString());
            if (!MsgConf(preview.ConfirmText())) {
                answer(false);
                return;
            }
        }
        m_confirmed = true;
        emit ProgressChanged(S(SendTexts::Sending));
        answer(true);
    };
}

TSendRun::~TSendRun() = default;

void TSendRun::Start(TSendRequest request, std::function<void()> sent)
{
    // A stored send that goes again keeps its own text; the product, timer and survey are the
    // page's.
    const QString storedText = request.Text;
    m_options.Fill(request);
    if (request.ResendOf != 0)
        request.Text = storedText;
    m_confirmed = false;
    const TSendRefusal refusal = m_session.Start(request);
    if (refusal) {
        ShowRefusal(refusal);
        return;
    }
    m_sent = std::move(sent);
    SetSending(true);
}

void TSendRun::ShowRefusal(const TSendRefusal &refusal)
{
    if (!refusal.Text.isEmpty()) {
        if (refusal.IsError)
            MsgErr(refusal.Text);
        else if (refusal.IsInfo)
            MsgInfo(refusal.Text);
        else
            MsgWarn(refusal.Text);
    }
    if (refusal.Field == TSendField::Numbers) {
        if (m_focusNumbers)
            m_focusNumbers();
    } else {
        m_options.Focus(refusal.Field);
    }
}

void TSendRun::Finished(const TSendResult &result)
{
    emit ProgressChanged(QString());
    if (result.Result == TSendResult::End::Refused) {
        SetSending(false);
        m_sent = nullptr;
        ShowRefusal(result.Refusal);
        emit SendCountsChanged();
        m_options.UpdateRemain();
        return;
    }
    // The session refreshed the balance before it ended.
    emit SendCountsChanged();
    m_options.UpdateRemain();
    // While the program quits, the window's own box shows what happens.
    if (!result.Quitting) {
        const QString error = result.ErrorText();
        if (!error.isEmpty())
            MsgErr(error);
        const QString summary = result.SummaryText();
        emit SummaryReady(summary);
        MsgInfo(summary);
    }
    const auto sent = std::exchange(m_sent, {});
    SetSending(false);
    if (sent)
        sent();
    emit Ended(result);
}

void TSendRun::SetSending(bool sending)
{
    m_sending = sending;
    for (QWidget *w : std::as_const(m_inputs))
        w->setEnabled(!sending);
}
