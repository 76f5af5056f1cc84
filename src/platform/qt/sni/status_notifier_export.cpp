#include "platform/qt/sni/status_notifier_export.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <algorithm>

#include "platform/qt/sni/dbus_menu.h"
#include "platform/qt/sni/session_bus.h"

namespace platform::qt {
namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");
// A watcher that takes longer than this to tell whether a panel is there is treated as absent.
constexpr int hostQueryTimeoutMs = 500;
// GNOME's AppIndicator extension takes the watcher's name before it can take
// items: a registration in those first milliseconds is lost, answered or not,
// and no icon shows. The one made again a second later shows it; watchers
// take a repeated registration of an item as the one before.
constexpr int registerAgainAfterMs = 1000;
// The extension, while it starts, may also take a registration and drop the
// item a moment later (its proxy for the item fails): where a watcher's list
// still lacks the item a second after a registration, it is made again, a few
// times at most. A watcher whose list still lacks it then shows it in no panel.
constexpr int confirmAfterMs = 1000;
constexpr int unlistedRegistrationsBound = 3;

QDBusMessage watcherProperty(const QString& name) {
    QDBusMessage query =
        QDBusMessage::createMethodCall(watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"));
    query.setArguments({watcherService, name});
    return query;
}

// The name panels expect, one per process and item, when the tray gets to own
// it; else the connection's unique name, which no other process can hold.
QString ownedItemName(QDBusConnection& bus) {
    static int items = 0;
    const QString conventional =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++items);
    return bus.registerService(conventional) ? conventional : bus.baseService();
}

QDBusMessage hostRegisteredQuery() { return watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")); }

// Watchers list an item by the name it gave, or by its connection's unique
// name, with its path after a '/' or an '@', or alone.
bool listsItem(const QStringList& items, const QStringList& names) {
    return std::any_of(items.begin(), items.end(), [&](const QString& item) {
        return std::any_of(names.begin(), names.end(), [&](const QString& name) {
            if (name.isEmpty() || !item.startsWith(name)) return false;
            return item.size() == name.size() || item.at(name.size()) == u'/' || item.at(name.size()) == u'@';
        });
    });
}

bool answersHosted(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

}  // namespace

StatusNotifierExport::StatusNotifierExport(StatusNotifierItem::Click click, std::function<void()> hostedChanged)
    : bus_(traySessionBus()), item_(std::move(click)), hostedChanged_(std::move(hostedChanged)) {
    // Not exported (no bus, or the path is another's), the item is never
    // offered to a panel, and the XEmbed icon stands in.
    if (!bus_.isConnected()) return;
    if (!bus_.registerObject(itemPath, &item_, QDBusConnection::ExportAllContents)) return;
    serviceName_ = ownedItemName(bus_);

    watcher_.setConnection(bus_);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_.addWatchedService(watcherService);
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { watcherOwnerChanged(newOwner); });
    bus_.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(hostRegistered()));
    bus_.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                 SLOT(hostUnregistered()));
    bus_.connect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierItemRegistered"), this,
                 SLOT(itemRegistered(QString)));

    if (!bus_.interface()->isServiceRegistered(watcherService)) return;
    offerThemedIconUnlessKde(bus_.interface()->serviceOwner(watcherService).value());
    registerWithWatcher();
    hosted_ = answersHosted(bus_.call(hostRegisteredQuery(), QDBus::Block, hostQueryTimeoutMs));
}

// The connection is the process's: everything the item put on it goes, the connection stays.
StatusNotifierExport::~StatusNotifierExport() {
    if (!exported()) return;
    unexportMenu();
    bus_.unregisterObject(itemPath);
    if (serviceName_ != bus_.baseService()) bus_.unregisterService(serviceName_);
    bus_.disconnect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(hostRegistered()));
    bus_.disconnect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                    SLOT(hostUnregistered()));
    bus_.disconnect(watcherService, watcherPath, watcherService, QStringLiteral("StatusNotifierItemRegistered"), this,
                    SLOT(itemRegistered(QString)));
}

void StatusNotifierExport::setMenu(PanelMenu* menu) {
    unexportMenu();
    item_.setMenu(QStringLiteral("/"));
    if (!menu) return;
    menu_ = std::make_unique<DBusMenu>(*menu);
    menuExported_ = exported() && bus_.registerObject(menuPath, menu_.get(), QDBusConnection::ExportAllContents);
    if (menuExported_) item_.setMenu(menuPath);
}

void StatusNotifierExport::unexportMenu() {
    if (menuExported_) bus_.unregisterObject(menuPath);
    menuExported_ = false;
    menu_.reset();
}

void StatusNotifierExport::watcherOwnerChanged(const QString& newOwner) {
    ++watcherGeneration_;
    setListed(true);
    if (newOwner.isEmpty()) {
        setHosted(false);
        return;
    }
    offerThemedIconUnlessKde(newOwner);
    // A new or restarted watcher knows nothing of us.
    registerWithWatcher();
    askWhetherHosted();
}

void StatusNotifierExport::offerThemedIconUnlessKde(const QString& watcherOwner) {
    // KDE's watcher is a module of its daemon, on the daemon's connection.
    const auto ownedByKded = [&](const QString& daemon) {
        const QDBusReply<QString> owner = bus_.interface()->serviceOwner(daemon);
        return owner.isValid() && owner.value() == watcherOwner;
    };
    item_.setThemedIconOffered(!ownedByKded(QStringLiteral("org.kde.kded5")) &&
                               !ownedByKded(QStringLiteral("org.kde.kded6")));
}

void StatusNotifierExport::registerWithWatcher() {
    QDBusMessage registration = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                                               QStringLiteral("RegisterStatusNotifierItem"));
    registration.setArguments({serviceName_});
    bus_.call(registration, QDBus::NoBlock);
    QTimer::singleShot(registerAgainAfterMs, this, [this, registration, generation = watcherGeneration_] {
        if (generation != watcherGeneration_) return;
        bus_.call(registration, QDBus::NoBlock);
        confirmListed(registration, unlistedRegistrationsBound);
    });
}

void StatusNotifierExport::confirmListed(const QDBusMessage& registration, int registrationsLeft) {
    QTimer::singleShot(confirmAfterMs, this, [this, registration, registrationsLeft, generation = watcherGeneration_] {
        if (generation != watcherGeneration_) return;
        auto* pending = new QDBusPendingCallWatcher(
            bus_.asyncCall(watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")), hostQueryTimeoutMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, registration, registrationsLeft, generation](QDBusPendingCallWatcher* finished) {
                    finished->deleteLater();
                    const QDBusMessage reply = finished->reply();
                    // A watcher that does not answer is left as it is.
                    if (generation != watcherGeneration_ || reply.type() != QDBusMessage::ReplyMessage) return;
                    const QStringList items = reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
                    const bool listed = listsItem(items, {serviceName_, bus_.baseService()});
                    if (listed || registrationsLeft == 0) {
                        setListed(listed);
                        return;
                    }
                    bus_.call(registration, QDBus::NoBlock);
                    confirmListed(registration, registrationsLeft - 1);
                });
    });
}

void StatusNotifierExport::askWhetherHosted() {
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(hostRegisteredQuery(), hostQueryTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation = watcherGeneration_](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (generation == watcherGeneration_) setHosted(answersHosted(finished->reply()));
            });
}

void StatusNotifierExport::hostRegistered() { setHosted(true); }

void StatusNotifierExport::hostUnregistered() { askWhetherHosted(); }

void StatusNotifierExport::itemRegistered(const QString& item) {
    if (listsItem({item}, {serviceName_, bus_.baseService()})) setListed(true);
}

void StatusNotifierExport::setHosted(bool hosted) {
    changeHosting([&] { hosted_ = hosted; });
}

void StatusNotifierExport::setListed(bool listed) {
    changeHosting([&] { listed_ = listed; });
}

void StatusNotifierExport::changeHosting(const std::function<void()>& change) {
    const bool was = hosted();
    change();
    if (hosted() != was && hostedChanged_) hostedChanged_();
}

}  // namespace platform::qt
