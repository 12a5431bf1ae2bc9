/*
 * Holds the sub-account dialogs' message texts as UTF-16 constants; TSubAccountRules::FirstMissing
 * passes the four empty-field ones through S() to build its messages.
 */
#pragma once

#include "core/util/Texts.h"

/// The messages of the sub-account dialogs, shared with the command line.
namespace SubAccountTexts
{
inline constexpr char16_t NoAccount[] = u"账号不能为空！";
inline constexpr char16_t NoPassword[] = u"密码不能为空！";
inline constexpr char16_t NoTrueName[] = u"企业名称不能为空！";
inline constexpr char16_t NoExtno[] = u"扩展码不能为空！";
inline constexpr char16_t AddFailed[] = u"添加子账号失败>>";
inline constexpr char16_t DeleteFailed[] = u"删除子账号失败>>";
inline constexpr char16_t NoAmount[] = u"请输入额度！";
inline constexpr char16_t RechargeFailed[] = u"充值失败>>";
inline constexpr char16_t NoProductToCancel[] = u"请选择要退订的产品！";
inline constexpr char16_t UnsubscribeFailed[] = u"产品退订失败>>";
// %1 is a placeholder to be filled before the text is shown; the unsubscribe confirmation below
// has one too.
inline constexpr char16_t ConfirmDelete[] = u"确认要删除子账号“%1”吗？";
inline constexpr char16_t ConfirmUnsubscribe[] = u"确认要退订产品“%1”吗？";
inline constexpr char16_t ListFailed[] = u"无法获取子账号>>";
} // namespace SubAccountTexts
