#pragma once

#include <optional>
#include <string_view>

namespace capture {

inline constexpr double defaultHoldTime = 6.0;

// The hold time from the variable's text when all of it is one number in
// C-locale strtod form (so "2.5", "1e1" and "0x10" count), without leading or
// trailing white space and within range; anything else gives 6.0.
double holdTime(std::optional<std::string_view> text);

}  // namespace capture
