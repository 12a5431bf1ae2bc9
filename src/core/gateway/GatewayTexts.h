#pragma once

#include "core/util/Texts.h"

/// Texts of the gateway client for a request that brought no usable answer, and the captions of
/// the gateway's products.
namespace GatewayTexts
{
inline constexpr char16_t ProductId[] = u"产品编号";
inline constexpr char16_t ProductName[] = u"产品名称";

inline constexpr char16_t UnknownError[] = u"未知错误";
inline constexpr char16_t NoAnswer[] = u"未知错误(errno: -1)";
inline constexpr char16_t RequestFailed[] = u"请求服务器失败";
inline constexpr char16_t ConnectTimeout[] = u"连接超时";
// What came back after a submission went out, when it does not say what became of the batch.
inline constexpr char16_t UnreadableAnswer[] = u"应答无法识别：“%1”";
inline constexpr char16_t HttpStatusAnswer[] = u"服务器返回 HTTP %1";
inline constexpr char16_t EmptyAnswer[] = u"服务器返回了空的应答";
} // namespace GatewayTexts
