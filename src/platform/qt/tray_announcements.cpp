/*
 * Drops a tray's repeated MANAGER message before Qt handles it, when the icon already sits in a
 * window of the announcing client. The filter makes its local checks of event type and format
 * first, then asks the X server for the selection's name and the icon's parent window, waiting for
 * each reply. A check that fails returns false, which hands the event on to Qt.
 */
#include "platform/qt/tray_announcements.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace platform::qt {
namespace {

xcb_atom_t managerAtom(xcb_connection_t* connection) {
    // Asked of the server once; later messages compare against the kept atom without another round
    // trip.
    static const xcb_atom_t atom = [connection] {
        const char name[] = "MANAGER";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }();
    return atom;
}

bool namesTraySelection(xcb_connection_t* connection, xcb_atom_t selection) {
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, selection), nullptr);
    constexpr char prefix[] = "_NET_SYSTEM_TRAY_S";
    // The name comes without a terminating NUL, so its length is checked before memcmp reads 18
    // bytes. It must be longer than the prefix: "_NET_SYSTEM_TRAY_S0", with its screen number,
    // passes at 19.
    const bool tray = reply && xcb_get_atom_name_name_length(reply) > int(sizeof prefix - 1) &&
                      std::memcmp(xcb_get_atom_name_name(reply), prefix, sizeof prefix - 1) == 0;
    std::free(reply);
    return tray;
}

// The window Qt shows the XEmbed icon in; Qt names no other way to it.
xcb_window_t iconWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (std::strcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->internalWinId())
            return xcb_window_t(widget->internalWinId());
    return XCB_WINDOW_NONE;
}

xcb_window_t parentOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t* root) {
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    const xcb_window_t parent = reply ? reply->parent : xcb_window_t(XCB_WINDOW_NONE);
    *root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return parent;
}

}  // namespace

bool TrayAnnouncements::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 161 & 0x7f gives 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return false;
    xcb_connection_t* connection = x11->connection();
    const auto* announcement = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (announcement->format != 32 || announcement->type != managerAtom(connection)) return false;
    if (!namesTraySelection(connection, announcement->data.data32[1])) return false;
    const xcb_window_t icon = iconWindow();
    if (icon == XCB_WINDOW_NONE) return false;
    xcb_window_t root = XCB_WINDOW_NONE;
    const xcb_window_t embedder = parentOf(connection, icon, &root);
    // An icon that is not docked has the root as its parent. A failed query leaves both at
    // XCB_WINDOW_NONE, equal too, so Qt still gets the event.
    if (embedder == root) return false;
    return sameClient(embedder, announcement->data.data32[2], xcb_get_setup(connection)->resource_id_mask);
}

}  // namespace platform::qt
