#pragma once

#include <xcb/xcb.h>

namespace platform::qt {

// Qt's own X connection; null off X (Wayland, no application yet).
xcb_connection_t* xConnection();

// Whether Qt runs on an X server (XWayland included).
bool onX11();

}  // namespace platform::qt
