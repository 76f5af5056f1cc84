#pragma once

namespace capture {

// Close timers of captured menus that may be pending at once; open-menu
// signals beyond them are dropped, so a burst arms a bounded number.
inline constexpr int pendingClosesBound = 16;

}  // namespace capture
