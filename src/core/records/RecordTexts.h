#pragma once

#include "core/util/Texts.h"

/// Texts of the send records, the statistics and the gateway's reports, shared by the records
/// pages, the statistics page, the sub-account dialog, the unsubscribe list and the command line.
namespace RecordTexts
{
// The kinds of message: the send types of the records (and the send tabs' captions).
inline constexpr char16_t NormalSms[] = u"普通短信";
inline constexpr char16_t VarSms[] = u"变量短信";
inline constexpr char16_t SurveySms[] = u"调查短信";
inline constexpr char16_t TimedSms[] = u"定时短信";
inline constexpr char16_t TimedVarSms[] = u"变量定时";

// A send's text and times.
inline constexpr char16_t SmsText[] = u"短信内容";
inline constexpr char16_t SendTime[] = u"发送时间";
inline constexpr char16_t TimerTime[] = u"定时时间";

// Columns of the bill report.
inline constexpr char16_t SumDate[] = u"统计日期";
inline constexpr char16_t TotalCount[] = u"发送总量";
inline constexpr char16_t SendCount[] = u"成功数";
inline constexpr char16_t FailCount[] = u"失败数";
inline constexpr char16_t UnknownCount[] = u"未知数";
inline constexpr char16_t SubAccount[] = u"子帐号";

// Where a recipient stands, and the columns that count the recipients in each state.
inline constexpr char16_t Delivered[] = u"发送成功";
inline constexpr char16_t Failed[] = u"发送失败";
inline constexpr char16_t Unknown[] = u"结果未知";
inline constexpr char16_t Unsent[] = u"未发送";
inline constexpr char16_t Sent[] = u"已发送";
inline constexpr char16_t Submitted[] = u"已提交";
inline constexpr char16_t SubmitFailed[] = u"提交失败";
inline constexpr char16_t Unsubmitted[] = u"未提交";
inline constexpr char16_t Resent[] = u"已重发";
inline constexpr char16_t OptoutLeftOut[] = u"退订排除";

// The state of a send that is not done.
inline constexpr char16_t SendingState[] = u"发送中";
inline constexpr char16_t Interrupted[] = u"已中断";

// Columns of the records and their details.
inline constexpr char16_t SendType[] = u"发送类型";
inline constexpr char16_t SendDate[] = u"发送日期";
inline constexpr char16_t SubmitTime[] = u"提交时间";
inline constexpr char16_t State[] = u"状态";
inline constexpr char16_t SendState[] = u"发送状态";
inline constexpr char16_t ServiceNumber[] = u"接入号";
inline constexpr char16_t ReceiveTime[] = u"接收时间";
inline constexpr char16_t ReceivedText[] = u"接收内容";
inline constexpr char16_t ReplyText[] = u"回复内容";
inline constexpr char16_t TotalSum[] = u"发送总数";
inline constexpr char16_t SentSum[] = u"成功合计";
inline constexpr char16_t FailSum[] = u"失败合计";
inline constexpr char16_t PartCount[] = u"拆分条数";

// Statistics.
inline constexpr char16_t Statistics[] = u"统计";
inline constexpr char16_t MonthColumn[] = u"月份";
inline constexpr char16_t SuccessRate[] = u"成功率";
inline constexpr char16_t ReplyCount[] = u"回复数";
inline constexpr char16_t OptoutCount[] = u"退订数";
inline constexpr char16_t Year[] = u"年";
inline constexpr char16_t Month[] = u"月";
inline constexpr char16_t Day[] = u"日";

// Failures of the gateway's reports and replies.
inline constexpr char16_t ReportFailed[] = u"获取发送报告失败>>";
inline constexpr char16_t ReplyFailed[] = u"获取回复短信失败>>";
} // namespace RecordTexts
