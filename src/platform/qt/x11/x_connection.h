#pragma once

#include <xcb/xcb.h>

namespace platform::qt {

// Qt's own X connection; null off X (Wayland, no application yet).
xcb_connection_t* xConnection();

// The connection's first screen, whose root window is the desktop's; null
// without one.
const xcb_screen_t* firstScreen(xcb_connection_t* connection);

// Whether Qt runs on an X server (XWayland included).
bool onX11();

}  // namespace platform::qt
