// maskwell-e2e-panel: a StatusNotifierItem panel for the end-to-end tests.
// It owns org.kde.StatusNotifierWatcher on the session bus, is its host,
// relays what the items it hosts signal, and makes a panel's calls on request.
//
// Requests on stdin, one a line: TAG COMMAND SERVICE PATH [ARGS...], with the
// commands item-properties, get-layout, about-to-show ID, event ID NAME,
// activate X Y and context-menu X Y; TAG register-host; and TAG list-dropped,
// which lists the registrations dropped so far after all. Everything it has
// to tell comes on stdout as one JSON object a line; it ends when stdin closes.
//
// With --host-later the watcher runs without a host until register-host, as a
// desktop's watcher does that starts before its panel.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonObject>
#include <QSocketNotifier>
#include <unistd.h>

#include <functional>

#include "report.h"
#include "status_notifier_host.h"
#include "watcher_qt/status_notifier_watcher.h"

namespace {

// Hands each complete line of stdin on; ends the program at end of input.
class RequestReader final : public QObject {
public:
    RequestReader(StatusNotifierHost& host, std::function<void()> registerHost, std::function<void()> listDropped)
        : host_(host),
          registerHost_(std::move(registerHost)),
          listDropped_(std::move(listDropped)),
          notifier_(STDIN_FILENO, QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
    }

private:
    void readSome() {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            notifier_.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(chunk, got);
        for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending_.left(end));
            pending_.remove(0, end + 1);
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            const bool ofTheWatcher = words.size() == 2 && (words[1] == QLatin1String("register-host") ||
                                                            words[1] == QLatin1String("list-dropped"));
            if (ofTheWatcher) {
                (words[1] == QLatin1String("register-host") ? registerHost_ : listDropped_)();
                report(QStringLiteral("reply"),
                       {{QStringLiteral("tag"), words[0]}, {QStringLiteral("value"), QJsonValue()}});
            } else if (!words.isEmpty()) {
                host_.run(words);
            }
        }
    }

    StatusNotifierHost& host_;
    std::function<void()> registerHost_;
    std::function<void()> listDropped_;
    QSocketNotifier notifier_;
    QByteArray pending_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        report(QStringLiteral("failed"), {{QStringLiteral("reason"), QStringLiteral("no session bus")}});
        return 1;
    }

    StatusNotifierWatcher watcher(report);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype drops = arguments.indexOf(QStringLiteral("--drop-registrations"));
    if (drops >= 0) watcher.dropRegistrations(arguments.value(drops + 1).toInt());
    StatusNotifierHost host;
    QObject::connect(&watcher, &StatusNotifierWatcher::itemAdded, &host, &StatusNotifierHost::follow);
    bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                           QDBusConnection::ExportAllProperties);

    const QString hostName = QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
    bus.registerService(hostName);
    const auto registerHost = [&watcher, hostName] { watcher.RegisterStatusNotifierHost(hostName); };
    if (!QCoreApplication::arguments().contains(QStringLiteral("--host-later"))) registerHost();
    // Taken last: an item that sees the watcher must find a host already registered.
    if (!bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        report(QStringLiteral("failed"), {{QStringLiteral("reason"), QStringLiteral("the watcher's name is taken")}});
        return 1;
    }

    RequestReader requests(host, registerHost, [&watcher] { watcher.listDropped(); });
    report(QStringLiteral("ready"), {{QStringLiteral("bus-name"), bus.baseService()}});
    return QCoreApplication::exec();
}
