#pragma once

#include "core/records/RecordTexts.h"
#include "core/util/Texts.h"

/// Texts of a send: the checks before it, its progress, failures and summary, shared by the send
/// session, the two send tabs and the command line.
namespace SendTexts
{
// The kinds of message and a send's text and times: what the records show of a send.
using RecordTexts::NormalSms;
using RecordTexts::SendTime;
using RecordTexts::SmsText;
using RecordTexts::SurveySms;
using RecordTexts::TimedSms;
using RecordTexts::TimedVarSms;
using RecordTexts::TimerTime;
using RecordTexts::VarSms;

// Composition.
inline constexpr char16_t WordCount[] = u"当前短信共%1字，按%2条计费";

// Checks of the input before anything is sent.
inline constexpr char16_t Busy[] = u"正在发送短信，请等当前发送完成后再试！";
inline constexpr char16_t NoNumbers[] = u"请设置接收短信的手机号码！";
inline constexpr char16_t NoText[] = u"请输入短信内容！";
inline constexpr char16_t BadTimer[] = u"设置的定时发送时间无效！";
inline constexpr char16_t NoKeywords[] = u"请设置调查短信回复关键字！";

// Defaults of the content checks: the word that marks a marketing product, and the opt-out hint
// that the finding suggests.
inline constexpr char16_t MarketingWord[] = u"营销";
inline constexpr char16_t OptoutHintPhrase[] = u"回T退订";

// Progress.
inline constexpr char16_t Sending[] = u"正在发送，请稍候...";
inline constexpr char16_t SendingBatch[] = u"正在发送，请稍候...\n第%1/%2批";

// Failures.
inline constexpr char16_t BalanceFailed[] = u"无法获取短信余量>>";
inline constexpr char16_t BalanceLow[] = u"短信余量不足！";
inline constexpr char16_t RecordFailed[] = u"保存短信记录失败！";
inline constexpr char16_t OptoutFailed[] = u"读取退订名单失败，本次不发送>>";
inline constexpr char16_t AllLeftOut[] = u"，没有可发送的号码！";
inline constexpr char16_t Damaged[] =
    u"数据库文件已损坏，为免发出的短信无法记录，本次不发送。请用“恢复数据库”恢复最近的备份后再发送。";
inline constexpr char16_t Separators[] =
    u"有%1个变量值含有英文逗号“,”或分号“;”，将改为中文逗号“，”或分号“；”后发送。";
inline constexpr char16_t SendFailed[] = u"发送短信失败>>";
inline constexpr char16_t ResultUnknown[] = u"提交结果未知>>";
inline constexpr char16_t UnknownHint[] = u"\r\n这一批短信可能已被网关接收，请在短信记录中查看后再决定是否重发。";
inline constexpr char16_t JournalFailed[] = u"保存发送记录失败，发送已停止>>";
inline constexpr char16_t DiskFull[] = u"磁盘空间不足！";

// Summaries.
inline constexpr char16_t Summary[] = u"发送完成！\r\n共提交%1条，成功%2条，失败%3条。";
inline constexpr char16_t StoppedSummary[] = u"发送已停止！\r\n共%1条：成功%2条，结果未知%3条，失败%4条，未发送%5条。";

// Resending a past send.
inline constexpr char16_t NoRecord[] = u"没有这条发送记录：%1";
inline constexpr char16_t NothingToResend[] = u"没有需要重发的号码。";
} // namespace SendTexts
