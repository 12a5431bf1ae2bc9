#pragma once

#include "core/util/Texts.h"

/// Texts of the send records and of the gateway's bill report, shared by the records pages,
/// the sub-account dialog and the command line.
namespace RecordTexts
{
// Columns of the bill report.
inline constexpr char16_t SumDate[] = u"统计日期";
inline constexpr char16_t TotalCount[] = u"发送总量";
inline constexpr char16_t SendCount[] = u"成功数";
inline constexpr char16_t FailCount[] = u"失败数";
inline constexpr char16_t UnknownCount[] = u"未知数";
inline constexpr char16_t SubAccount[] = u"子帐号";
} // namespace RecordTexts
