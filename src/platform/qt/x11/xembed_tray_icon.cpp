#include "platform/qt/x11/xembed_tray_icon.h"

#include <QtWidgets/private/qsystemtrayicon_p.h>

#include "platform/qt/x11/x_connection.h"

namespace platform::qt {

// Qt exports no type information for its private class, which the undefined-behaviour
// sanitizer's check of dynamic types would need.
__attribute__((no_sanitize("vptr"))) std::unique_ptr<QSystemTrayIcon> makeXEmbedTrayIcon() {
    auto icon = std::make_unique<QSystemTrayIcon>();
    if (!onX11()) return icon;
    // Qt's platform icon, made with the QSystemTrayIcon and not yet shown; without one, Qt
    // shows the XEmbed icon.
    auto* privateIcon = static_cast<QSystemTrayIconPrivate*>(QObjectPrivate::get(icon.get()));
    delete privateIcon->qpa_sys;
    privateIcon->qpa_sys = nullptr;
    return icon;
}

}  // namespace platform::qt
