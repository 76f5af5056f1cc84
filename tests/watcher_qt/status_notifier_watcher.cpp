/*
 * Keeps the list of tray items, each a bus name joined to an object path, and signals its changes.
 * A registration is resolved to that pair, then either held back while drops remain or passed to
 * list(). listDropped() later sends held-back pairs the same way. When a watched name leaves the
 * bus, ownerLeft() removes its items.
 */
#include "status_notifier_watcher.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <utility>

StatusNotifierWatcher::StatusNotifierWatcher(Note note, QObject* parent) : QObject(parent), note_(std::move(note)) {
    owners_.setConnection(QDBusConnection::sessionBus());
    owners_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierWatcher::ownerLeft);
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& serviceOrPath) {
    // Items name either their bus name (the object is then /StatusNotifierItem)
    // or only an object path on the connection that calls.
    const QString sender = calledFromDBus() ? message().service() : QString();
    // From connection :1.42, "/Foo" becomes ":1.42/Foo"; "org.foo" becomes
    // "org.foo/StatusNotifierItem".
    const bool byPath = serviceOrPath.startsWith(u'/');
    const QString service = byPath ? sender : serviceOrPath;
    const QString path = byPath ? serviceOrPath : QStringLiteral("/StatusNotifierItem");
    const QString item = service + path;
    // An item already listed uses up no drop; a repeat of a dropped one does, but is held only
    // once.
    if (dropsLeft_ > 0 && !items_.contains(item)) {
        --dropsLeft_;
        if (!dropped_.contains(qMakePair(service, path))) dropped_.append(qMakePair(service, path));
        note_(QStringLiteral("item-dropped"), {{QStringLiteral("service"), service}, {QStringLiteral("path"), path}});
        return;
    }
    note_(QStringLiteral("item-registered"), {{QStringLiteral("argument"), serviceOrPath},
                                              {QStringLiteral("sender"), sender},
                                              {QStringLiteral("service"), service},
                                              {QStringLiteral("path"), path}});
    list(service, path);
}

void StatusNotifierWatcher::listDropped() {
    // Emptied before the loop, so a drop made while a note or signal runs cannot disturb the
    // iteration.
    for (const auto& [service, path] : std::exchange(dropped_, {})) {
        note_(QStringLiteral("item-listed"), {{QStringLiteral("service"), service}, {QStringLiteral("path"), path}});
        list(service, path);
    }
}

void StatusNotifierWatcher::list(const QString& service, const QString& path) {
    const QString item = service + path;
    if (items_.contains(item)) return;
    // Stored before the signals, so a slot reading registeredItems() finds it.
    items_.append(item);
    owners_.addWatchedService(service);
    Q_EMIT StatusNotifierItemRegistered(item);
    Q_EMIT itemAdded(service, path);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString& service) {
    note_(QStringLiteral("host-registered"), {{QStringLiteral("service"), service}});
    // Repeated calls are noted, but only the first emits the signal.
    if (hostRegistered_) return;
    hostRegistered_ = true;
    Q_EMIT StatusNotifierHostRegistered();
}

void StatusNotifierWatcher::ownerLeft(const QString& service) {
    owners_.removeWatchedService(service);
    // The slash ends the name: without it, :1.4 leaving would also remove the items of :1.42.
    const QString prefix = service + u'/';
    // Runs from the end, since takeAt() shifts later entries down.
    for (qsizetype i = items_.size() - 1; i >= 0; --i) {
        if (!items_[i].startsWith(prefix)) continue;
        const QString item = items_.takeAt(i);
        note_(QStringLiteral("item-unregistered"), {{QStringLiteral("item"), item}});
        Q_EMIT StatusNotifierItemUnregistered(item);
    }
}
