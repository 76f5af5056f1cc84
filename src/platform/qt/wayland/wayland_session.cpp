/*
 * Tells session kinds apart; the prefix also matches "wayland-egl", and WAYLAND_DISPLAY counts
 * even when empty.
 */
#include "platform/qt/wayland/wayland_session.h"

#include <QGuiApplication>

#include "platform/qt/x11/x_connection.h"

namespace platform::qt {

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool onXWayland() { return onX11() && qEnvironmentVariableIsSet("WAYLAND_DISPLAY"); }

}  // namespace platform::qt
