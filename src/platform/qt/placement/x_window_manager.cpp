/*
 * Works over the X connection Qt already holds, to read the window manager's name and to mark a
 * window that task bars should leave out. Both functions fetch that connection first and give up
 * without it, then turn the names they need into atoms in one batch. Reading the name takes two
 * property reads: the root window names a second window, and that one carries the text.
 */
#include "platform/qt/placement/x_window_manager.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform::qt {
namespace {

xcb_connection_t* xConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

template <size_t n>
std::array<xcb_atom_t, n> atomsNamed(xcb_connection_t* connection, const std::array<const char*, n>& names) {
    // Requests go out before the first reply is awaited, so three names cost about one round trip
    // to the server, not three.
    std::array<xcb_intern_atom_cookie_t, n> cookies{};
    for (size_t i = 0; i < n; ++i)
        cookies[i] = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, n> atoms{};
    for (size_t i = 0; i < n; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return atoms;
}

// One property's bytes, at most a few KiB of them.
QByteArray propertyOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    // The length is counted in units of four bytes, so 1024 asks for 4096 bytes at most. A
    // property that is absent or of another type leaves the value empty.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    QByteArray value;
    if (reply && reply->type == type)
        value =
            QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

}  // namespace

QString windowManagerName() {
    xcb_connection_t* connection = xConnection();
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    if (!setup) return {};
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    const auto atoms = atomsNamed<3>(connection, {"_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "UTF8_STRING"});
    const QByteArray check = propertyOf(connection, root, atoms[0], XCB_ATOM_WINDOW);
    // Exactly one window id must have come back, or the copy below would read past the data.
    if (check.size() != sizeof(xcb_window_t)) return {};
    xcb_window_t wm = 0;
    std::memcpy(&wm, check.data(), sizeof wm);
    return QString::fromUtf8(propertyOf(connection, wm, atoms[1], atoms[2]));
}

void skipTaskbar(WId window) {
    xcb_connection_t* connection = xConnection();
    if (!connection) return;
    const auto atoms =
        atomsNamed<3>(connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    if (atoms[0] == XCB_ATOM_NONE) return;
    // The value is the two atoms after the first in the array, hence the count of 2. Replacing
    // drops any states the property held before.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window), atoms[0], XCB_ATOM_ATOM, 32, 2,
                        &atoms[1]);
    xcb_flush(connection);
}

}  // namespace platform::qt
