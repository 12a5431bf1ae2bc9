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
} // namespace GatewayTexts
