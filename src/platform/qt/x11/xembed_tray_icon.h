#pragma once

#include <QSystemTrayIcon>
#include <memory>

namespace platform::qt {

// A QSystemTrayIcon that is always an XEmbed icon on X. Qt makes its own
// StatusNotifierItem instead whenever a watcher says a host is registered as
// its first icon is made, and keeps that choice; but the tray has an item of
// its own, and shows this icon exactly when no panel shows that item, also
// beside a watcher that says it has a host and never lists the item.
std::unique_ptr<QSystemTrayIcon> makeXEmbedTrayIcon();

}  // namespace platform::qt
