/*
 * Reaches X through Qt's native interface, which is null on other platforms, so what is built on
 * it gives null or false there.
 */
#include "platform/qt/x11/x_connection.h"

#include <QGuiApplication>

namespace platform::qt {
namespace {

QNativeInterface::QX11Application* x11Application() {
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

}  // namespace

xcb_connection_t* xConnection() {
    auto* x11 = x11Application();
    return x11 ? x11->connection() : nullptr;
}

const xcb_screen_t* firstScreen(xcb_connection_t* connection) {
    const xcb_setup_t* setup = connection ? xcb_get_setup(connection) : nullptr;
    // The screen lies in the connection's own setup data and must not be freed.
    return setup ? xcb_setup_roots_iterator(setup).data : nullptr;
}

bool onX11() { return x11Application() != nullptr; }

}  // namespace platform::qt
