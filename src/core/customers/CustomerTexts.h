#pragma once

#include "core/util/Texts.h"

/// Texts of the customer records shared by the customer pages, the import, the reminders, the
/// variable send and the command line.
namespace CustomerTexts
{
// Captions of the standard fields.
inline constexpr char16_t MobileField[] = u"手机号码";
inline constexpr char16_t NameField[] = u"姓名";
inline constexpr char16_t AppellationField[] = u"称呼";

// The customers as a whole: the page's caption, and the caption of their export.
inline constexpr char16_t Customers[] = u"客户资料";
inline constexpr char16_t ExportCaption[] = u"保存客户资料到文件...";
inline constexpr char16_t Group[] = u"分组";

// The values of the Sex field as shown and imported ("1" and "2" in the database).
inline constexpr char16_t Male[] = u"男";
inline constexpr char16_t Female[] = u"女";

// The import from a workbook.
inline constexpr char16_t ImportColumnsNotSet[] = u"请设置Excel对应列！";
inline constexpr char16_t MobileColumnRequired[] = u"手机号码列必须存在！";

// The day index of a custom date field, built when the field is switched on.
inline constexpr char16_t BuildingDayIndex[] = u"正在为日期字段建立索引，请稍候……";
inline constexpr char16_t DayIndexFailed[] = u"日期字段的索引未能建立，提醒查询会较慢：";
} // namespace CustomerTexts
