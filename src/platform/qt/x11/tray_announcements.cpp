/*
 * Sees native events before Qt does and holds back a MANAGER client message only when the owner it
 * names belongs to the same X client as the parent of Qt's docked icon. The tests on the event
 * itself come before those that wait for the X server, and a test that fails returns false, which
 * lets the event through to Qt.
 */
#include "platform/qt/x11/tray_announcements.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>
#include <cstring>

#include "platform/qt/x11/atoms.h"
#include "platform/qt/x11/window_tree.h"
#include "platform/qt/x11/x_connection.h"
#include "platform/qt/x11/x_reply.h"

namespace platform::qt {
namespace {

xcb_atom_t managerAtom(xcb_connection_t* connection) {
    static const xcb_atom_t atom = atomNamed(connection, "MANAGER", AtomLookup::make);
    return atom;
}

bool namesTraySelection(xcb_connection_t* connection, xcb_atom_t selection) {
    const auto reply = xReply(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, selection), nullptr));
    constexpr char prefix[] = "_NET_SYSTEM_TRAY_S";
    // The name in the reply has no terminating zero, so its length is tested before the bytes. It
    // must exceed the prefix's 18 characters, as _NET_SYSTEM_TRAY_S0 does with 19.
    return reply && xcb_get_atom_name_name_length(reply.get()) > int(sizeof prefix - 1) &&
           std::memcmp(xcb_get_atom_name_name(reply.get()), prefix, sizeof prefix - 1) == 0;
}

// The window Qt shows the XEmbed icon in; Qt names no other way to it.
xcb_window_t iconWindow() {
    // Unlike winId, internalWinId creates no native window; it gives 0 when there is none.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (std::strcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->internalWinId())
            return xcb_window_t(widget->internalWinId());
    return XCB_WINDOW_NONE;
}

}  // namespace

bool TrayAnnouncements::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by a client, so it is masked off before the comparison.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    xcb_connection_t* connection = xConnection();
    if (!connection) return false;
    const auto* announcement = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (announcement->format != 32 || announcement->type != managerAtom(connection)) return false;
    if (!namesTraySelection(connection, announcement->data.data32[1])) return false;
    const xcb_window_t icon = iconWindow();
    if (icon == XCB_WINDOW_NONE) return false;
    const std::optional<WindowTree> tree = queryTree(connection, icon);
    if (!tree || tree->parent == tree->root) return false;
    // With an idMask of 0x1fffff, 0x2a00003 and 0x2a00010 share the base 0x2a00000 and so the
    // client.
    return sameClient(tree->parent, announcement->data.data32[2], xcb_get_setup(connection)->resource_id_mask);
}

}  // namespace platform::qt
