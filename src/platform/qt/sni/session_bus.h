#pragma once

#include <QDBusConnection>

namespace platform::qt {

// libdbus stops reading a connection once the calls it has read and not yet
// handled pass a limit (63 MiB by default), and Qt never turns reading back
// on: a flood while the main thread waits on the service would leave the
// connection deaf for good. Raised to what the session bus itself queues for
// one connection at most, so that the bus's limit is the one that holds.
// The process's one session-bus connection, with that limit raised.
QDBusConnection traySessionBus();

}  // namespace platform::qt
