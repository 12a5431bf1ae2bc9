/*
 * Carries out the sub-account commands against the gateway: adding, deleting, recharging or
 * reducing a product's balance, and unsubscribing a product. Each handler first applies the add
 * and recharge dialogs' input rules and refuses with the usage status before contacting the
 * gateway. It then makes one gateway call and routes a failure through GatewayFailure, so an
 * unanswered request is reported as of unknown result. On success, Done prints the JSON object and
 * the human-readable line. Deleting and unsubscribing go ahead only with --yes, otherwise they
 * print their confirmation question and stop.
 */
#include "SubAccountCommands.h"

#include "CliOutput.h"

#include "core/gateway/SmsInterface.h"
#include "core/subaccounts/SubAccountRules.h"
#include "core/gateway/GatewayTexts.h"
#include "core/subaccounts/SubAccountTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

constexpr int ExitOk = CliExit::Ok;
constexpr int ExitFailure = CliExit::Failure;
constexpr int ExitUsage = CliExit::Usage;

// The add dialog's input limits: account and password printable ASCII of at most 16
// characters, a company name of at most 40, an extension code of one or two digits.
constexpr int kMaxAccount = 16;
// kMaxAccount limits the password as well as the account.
constexpr int kMaxTrueName = 40;
// Said after a question that the command line does not ask: the user repeats it with --yes.
constexpr char16_t kConfirmWithYes[] = u"（加 --yes 确认）";
constexpr char16_t kForSubAccount[] = u"已为子账号 ";

// Every call in this file passes ExitUsage, so the error code here is always the usage one.
int Refuse(const QString &text, int status)
{
    return ReportError(status, S(status == ExitUsage ? CliError::Usage : CliError::Refused), text);
}

// A request that brought no answer may still have been carried out at the gateway: say so, so
// that nobody repeats a recharge before looking.
int GatewayFailure(const QString &prefix, const QString &error)
{
    QString text = prefix + error;
    // These two prefixes mean the request may have reached the gateway without an answer coming
    // back, hence the "unknown" code rather than the gateway one.
    if (error.startsWith(S(GatewayTexts::RequestFailed)) || error.startsWith(S(GatewayTexts::NoAnswer))) {
        text += u"\n结果未知：网关可能已经执行，请先用 subaccounts 或 subaccount-products 核对，再决定是否重试。"_s;
        return ReportError(ExitFailure, S(CliError::Unknown), text);
    }
    return ReportError(ExitFailure, S(CliError::Gateway), text);
}

bool IsPrintableAscii(const QString &text)
{
    // Space through tilde only; the empty string also matches, since FirstMissing has already
    // caught empty fields.
    static const QRegularExpression ascii(u"^[\\x20-\\x7e]*$"_s);
    return ascii.match(text).hasMatch();
}

void Done(bool json, const QJsonObject &result, const QString &text)
{
    // With JSON the object goes to stdout, and the line still goes through Say in both modes.
    if (json)
        PrintJson(result);
    Say(text);
}

int Add(TSmsInterface &sms, const TCliSubAccountOptions &o)
{
    TSubAccountRules::TNewSubAccount sub{o.SubAccount, o.SubPassword, o.TrueName, o.Extno};
    // A blank code is filled in before validation; if the list cannot be fetched, nothing is
    // added.
    if (sub.extno.trimmed().isEmpty()) {
        // Like the dialog: one more than the highest code in use.
        QList<TSubAccountInfo> subs;
        const QString error = sms.GetSubAccount(&subs);
        if (!error.isEmpty())
            return GatewayFailure(S(SubAccountTexts::ListFailed), error);
        QStringList codes;
        for (const TSubAccountInfo &s : std::as_const(subs))
            codes << s.extno;
        sub.extno = TSubAccountRules::SuggestExtno(codes);
    }
    QString message;
    if (TSubAccountRules::FirstMissing(sub, &message) != TSubAccountRules::TNewField::None)
        return Refuse(message, ExitUsage);
    // The trimmed values are the ones checked and sent, so surrounding spaces never count toward
    // the 16 characters.
    const QString account = sub.account.trimmed();
    const QString password = sub.password.trimmed();
    if (account.size() > kMaxAccount || !IsPrintableAscii(account))
        return Refuse(u"账号只能由数字、字母、符号组成，最多16位！"_s, ExitUsage);
    if (password.size() > kMaxAccount || !IsPrintableAscii(password))
        return Refuse(u"密码只能由数字、字母、符号组成，最多16位！"_s, ExitUsage);
    if (sub.trueName.trimmed().size() > kMaxTrueName)
        return Refuse(u"企业名称最多40个字！"_s, ExitUsage);
    static const QRegularExpression twoDigits(u"^[0-9]{1,2}$"_s);
    // One or two digits: "7" passes and is then passed to FormatExtno, while "100" or "a1" is
    // refused.
    if (!twoDigits.match(sub.extno.trimmed()).hasMatch())
        return Refuse(u"扩展码应为00-99！"_s, ExitUsage);

    const QString extno = TSubAccountRules::FormatExtno(sub.extno);
    const QString error = sms.AddSubAccount(account, password, sub.trueName.trimmed(), QString(), extno, QString());
    if (!error.isEmpty())
        return GatewayFailure(S(SubAccountTexts::AddFailed), error);
    Done(o.Json, QJsonObject{{u"subAccount"_s, account}, {u"trueName"_s, sub.trueName.trimmed()}, {u"extno"_s, extno}},
         u"已添加子账号 "_s + account + u"，扩展码 "_s + extno);
    return ExitOk;
}

int Delete(TSmsInterface &sms, const TCliSubAccountOptions &o)
{
    if (!o.Yes)
        return Refuse(S(SubAccountTexts::ConfirmDelete).arg(o.SubAccount) + S(kConfirmWithYes), ExitUsage);
    const QString error = sms.DeleteSubAccount(o.SubAccount);
    if (!error.isEmpty())
        return GatewayFailure(S(SubAccountTexts::DeleteFailed), error);
    Done(o.Json, QJsonObject{{u"subAccount"_s, o.SubAccount}, {u"deleted"_s, true}},
         u"已删除子账号 "_s + o.SubAccount);
    return ExitOk;
}

int Recharge(TSmsInterface &sms, const TCliSubAccountOptions &o)
{
    // The dialog offers the agent's own products only.
    QString productName;
    bool known = false;
    // The id must be one of this account's own products; the name is kept for the confirmation
    // line.
    for (const TSmsProductInfo &p : sms.Products()) {
        if (p.ID == o.ProductId) {
            known = true;
            productName = p.Name;
        }
    }
    if (o.ProductId.isEmpty() || !known)
        return Refuse(S(CommonTexts::ChooseProduct) + u" --product 应为本账号的产品编号（products 可列出）"_s,
                      ExitUsage);
    QString amount = o.Amount.trimmed();
    // A leading minus means a reduction and is removed before the digit check, so "-50" becomes a
    // reduction of "50".
    const bool down = amount.startsWith(u'-');
    if (down)
        amount = amount.mid(1);
    // The dialog's box takes digits only; its "减少" box adds the minus.
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    // Anything other than plain digits, or a value SendNum rejects, leaves no amount and is
    // refused. For a reduction, the message shows sendNum without its first character, while the
    // JSON "amount" carries sendNum as a signed number.
    const auto sendNum = digits.match(amount).hasMatch() ? TSubAccountRules::SendNum(amount, down) : std::nullopt;
    if (!sendNum)
        return Refuse(S(SubAccountTexts::NoAmount), ExitUsage);

    const QString error = sms.AgentProductSubscribe(o.SubAccount, o.ProductId, *sendNum);
    if (!error.isEmpty())
        return GatewayFailure(S(SubAccountTexts::RechargeFailed), error);
    Done(o.Json,
         QJsonObject{
             {u"subAccount"_s, o.SubAccount}, {u"productId"_s, o.ProductId}, {u"amount"_s, sendNum->toLongLong()}},
         (down ? u"已从子账号 "_s : S(kForSubAccount)) + o.SubAccount + (down ? u" 减少 "_s : u" 充值 "_s) +
             productName + u" "_s + (down ? sendNum->mid(1) : *sendNum) + u" 条"_s);
    return ExitOk;
}

int Unsubscribe(TSmsInterface &sms, const TCliSubAccountOptions &o)
{
    if (o.ProductId.isEmpty())
        return Refuse(S(SubAccountTexts::NoProductToCancel), ExitUsage);
    // The confirmation names the product as the sub-account's list does.
    QString name = o.ProductId;
    QList<TSubAccountProductInfo> held;
    // The name lookup is best effort: if the list fails, the question and the message show the
    // product id, and the command is not refused.
    if (sms.AgentProductList(o.SubAccount, held).isEmpty()) {
        for (const TSubAccountProductInfo &p : std::as_const(held)) {
            if (p.productId == o.ProductId)
                name = p.productName;
        }
    }
    if (!o.Yes)
        return Refuse(S(SubAccountTexts::ConfirmUnsubscribe).arg(name) + S(kConfirmWithYes), ExitUsage);
    const QString error = sms.AgentProductUnsubscribe(o.SubAccount, o.ProductId);
    if (!error.isEmpty())
        return GatewayFailure(S(SubAccountTexts::UnsubscribeFailed), error);
    Done(o.Json, QJsonObject{{u"subAccount"_s, o.SubAccount}, {u"productId"_s, o.ProductId}, {u"unsubscribed"_s, true}},
         S(kForSubAccount) + o.SubAccount + u" 退订产品 "_s + name);
    return ExitOk;
}

} // namespace

int RunSubAccountCommand(TSmsInterface &sms, const TCliSubAccountOptions &options)
{
    // Any command other than the first three is handled as an unsubscribe.
    if (options.Command == u"subaccount-add")
        return Add(sms, options);
    if (options.Command == u"subaccount-delete")
        return Delete(sms, options);
    if (options.Command == u"recharge")
        return Recharge(sms, options);
    return Unsubscribe(sms, options);
}
