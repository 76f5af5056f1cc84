/*
 * Names the four sides of a screen as a scoped enumeration.
 */
#pragma once

namespace platform::qt {

enum class ScreenEdge { top, bottom, left, right };

}  // namespace platform::qt
