/*
 * Reaches through Qt's shared session-bus connection to libdbus to set its receive limit, again on
 * each call.
 */
#include "platform/qt/sni/session_bus.h"

#include <dbus/dbus.h>

namespace platform::qt {
namespace {

// The session bus's max_incoming_bytes and max_outgoing_bytes.
constexpr long sessionBusQueueLimit = 1000000000;

}  // namespace

QDBusConnection traySessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Null without a connection; the disconnected bus is still returned.
    if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer()))
        dbus_connection_set_max_received_size(connection, sessionBusQueueLimit);
    return bus;
}

}  // namespace platform::qt
