/*
 * Exchanges window properties with the X window manager. Its name takes two reads, as the root
 * window's property gives the check window and that window's property gives the name; hiding from
 * task bars is one write to the window's state.
 */
#include "platform/qt/x11/x_window_manager.h"

#include <cstring>

#include "platform/qt/x11/atoms.h"
#include "platform/qt/x11/properties.h"
#include "platform/qt/x11/x_connection.h"

namespace platform::qt {
namespace {

// One property's bytes, at most a few KiB of them.
QByteArray propertyOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    return propertyBytes(connection, askProperty(connection, window, property, type, 1024), type);
}

}  // namespace

QString windowManagerName() {
    xcb_connection_t* connection = xConnection();
    const xcb_screen_t* screen = firstScreen(connection);
    if (!screen) return {};
    const xcb_window_t root = screen->root;
    const auto atoms =
        atomsNamed(connection, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING"}, AtomLookup::make);
    const QByteArray check = propertyOf(connection, root, atoms[0], XCB_ATOM_WINDOW);
    // A missing property gives no bytes, so it ends here too, before a window id is read from it.
    if (check.size() != sizeof(xcb_window_t)) return {};
    xcb_window_t wm = 0;
    std::memcpy(&wm, check.data(), sizeof wm);
    return QString::fromUtf8(propertyOf(connection, wm, atoms[1], atoms[2]));
}

void skipTaskbar(WId window) {
    xcb_connection_t* connection = xConnection();
    if (!connection) return;
    const auto atoms =
        atomsNamed(connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"},
                   AtomLookup::make);
    if (atoms[0] == XCB_ATOM_NONE) return;
    // Writes two atoms starting at atoms[1], so both skip states must stay next to each other in
    // the list above. Replacing drops any state the window had before.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atoms[0], XCB_ATOM_ATOM, 32, 2,
                        &atoms[1]);
    // xcb buffers requests, so without this the change could reach the server late.
    xcb_flush(connection);
}

}  // namespace platform::qt
