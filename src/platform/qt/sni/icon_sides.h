#pragma once

#include <array>

namespace platform::qt {

// The square sizes panels draw a tray icon at: 16, 18, 20, 22 and 24 pixels
// at one pixel a point, those at 1.25, 1.5 and 2 (LXQt's 22 px icon is 28, 33
// and 44 pixels there, Xfce's and Plasma's 44 at 2), and 64.
inline constexpr std::array iconSides = {16, 18, 20, 22, 23, 24, 25, 27, 28, 30, 32, 33, 36, 40, 44, 48, 64};

}  // namespace platform::qt
