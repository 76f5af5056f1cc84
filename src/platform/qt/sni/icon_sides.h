#pragma once

#include <array>

namespace platform::qt {

// The square sizes panels ask a tray icon for, at one and two pixels a point
// (16 and 32, 18 and 36, 22 and 44, 24 and 48, and 64).
inline constexpr std::array iconSides = {16, 18, 22, 24, 32, 36, 44, 48, 64};

}  // namespace platform::qt
