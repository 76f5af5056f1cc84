#pragma once

#include <optional>
#include <string_view>

namespace capture {

inline constexpr double defaultHoldTime = 6.0;

// The hold time from the variable's text: a whole number in C-locale strtod
// form, without leading or trailing white space; anything else gives 6.0.
double holdTime(std::optional<std::string_view> text);

}  // namespace capture
