#pragma once

namespace platform::qt {

// Whether Qt runs on a Wayland compositor, where a client cannot place a
// surface at a point of the screen and Qt shows a menu that has no parent
// surface as a toplevel window, which a tiling compositor tiles.
bool onWayland();

// Whether Qt runs on X through XWayland, as a user's QT_QPA_PLATFORM=xcb asks in a Wayland session.
bool onXWayland();

}  // namespace platform::qt
