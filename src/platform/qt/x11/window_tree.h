#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace platform::qt {

// Where a window sits in the tree of its screen.
struct WindowTree {
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_window_t parent = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> children;
};

// Absent when the server does not answer (the window is gone).
std::optional<WindowTree> queryTree(xcb_connection_t* connection, xcb_window_t window);

}  // namespace platform::qt
