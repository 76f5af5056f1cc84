#include "platform/qt/distributed_notification_observer.h"

#include <QDBusConnection>

#include "platform/qt/sni/session_bus.h"

namespace platform::qt {

std::optional<SignalName> signalNameOf(const std::string& notificationName) {
    const auto dot = notificationName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == notificationName.size()) return std::nullopt;
    return SignalName{notificationName.substr(0, dot), notificationName.substr(dot + 1)};
}

std::unique_ptr<DistributedNotificationObserver> DistributedNotificationObserver::observe(
    const std::string& notificationName, std::function<void()> block) {
    const auto name = signalNameOf(notificationName);
    if (!name) return nullptr;
    QDBusConnection bus = traySessionBus();
    if (!bus.isConnected()) return nullptr;
    std::unique_ptr<DistributedNotificationObserver> observer(new DistributedNotificationObserver(std::move(block)));
    // A slot without parameters takes the signal whatever it carries.
    if (!bus.connect(QString(), QString(), QString::fromStdString(name->interface),
                     QString::fromStdString(name->member), observer.get(), SLOT(deliver())))
        return nullptr;
    return observer;
}

void DistributedNotificationObserver::deliver() {
    if (block_) block_();
}

}  // namespace platform::qt
