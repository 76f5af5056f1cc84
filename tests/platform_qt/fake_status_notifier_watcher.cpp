// A StatusNotifierWatcher with a host registered, as a panel provides one:
// enough for the tray to register its StatusNotifierItem and take the panel
// as its host. Writes "ready" once it owns the name, then the item of every
// registration, a line each.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonObject>
#include <QString>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>

#include "watcher_qt/status_notifier_watcher.h"

namespace {

void writeLine(const QString& text) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The item as the call named it: a bus name, or an object path on the caller's connection.
void writeRegistration(const QString& kind, const QJsonObject& fields) {
    if (kind != QLatin1String("item-registered")) return;
    const QString argument = fields.value(QLatin1String("argument")).toString();
    writeLine(argument.startsWith(u'/') ? fields.value(QLatin1String("sender")).toString() + argument : argument);
}

}  // namespace

int main(int argc, char** argv) {
    // Gone with the test that started it, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    StatusNotifierWatcher watcher(writeRegistration);
    // Its own host, there before any item can see the watcher.
    watcher.RegisterStatusNotifierHost(bus.baseService());
    if (!bus.registerObject("/StatusNotifierWatcher", &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties))
        return 1;
    if (!bus.registerService("org.kde.StatusNotifierWatcher")) return 1;
    writeLine(QStringLiteral("ready"));
    return QCoreApplication::exec();
}
