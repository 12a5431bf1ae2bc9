#pragma once

#include "core/util/Texts.h"

/// Texts of the unsubscribe list, shared by its dialog and the main window's menu.
namespace OptoutTexts
{
inline constexpr char16_t OptoutList[] = u"退订名单";
} // namespace OptoutTexts
