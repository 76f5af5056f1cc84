// maskwell-e2e-flood: what a hostile program on the session bus can send the
// tray, fast. One flood per run; it prints one JSON object on stdout with what
// it sent and what came back, and ends.
//
//     maskwell-e2e-flood KIND COUNT SERVICE MENU_PATH [ARG]
//
// KIND is one of the keys of `floods` below; SERVICE and MENU_PATH name the
// tray's exported menu (capture-signals takes the signal's interface as
// SERVICE and ignores MENU_PATH).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/qt/sni/dbus_tray_types.h"

namespace {

using platform::qt::MenuEvent;
using platform::qt::MenuEventList;

const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int longCallMs = 120000;

struct Target {
    QString service;
    QString path;
    qsizetype count = 0;
    QString argument;
};

struct Outcome {
    qsizetype sent = 0;
    qsizetype errors = 0;
    QString firstError;
};

QDBusMessage menuCall(const Target& target, const QString& method, const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(target.service, target.path, menuInterface, method);
    call.setArguments(arguments);
    return call;
}

void note(Outcome& outcome, const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) return;
    if (outcome.errors++ == 0) outcome.firstError = reply.errorName() + u' ' + reply.errorMessage();
}

// Sends every call at once on the given connections, round robin, and waits for all replies.
Outcome sendAll(const std::vector<QDBusMessage>& calls, std::vector<QDBusConnection>& buses) {
    Outcome outcome;
    qsizetype pending = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        auto* watcher = new QDBusPendingCallWatcher(buses[i % buses.size()].asyncCall(calls[i], longCallMs));
        ++pending;
        ++outcome.sent;
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* done) {
            note(outcome, done->reply());
            done->deleteLater();
            if (--pending == 0) QCoreApplication::quit();
        });
    }
    if (pending > 0) QCoreApplication::exec();
    return outcome;
}

Outcome sendOne(const QDBusMessage& call) {
    std::vector<QDBusConnection> bus{QDBusConnection::sessionBus()};
    return sendAll({call}, bus);
}

std::vector<QDBusConnection> connections(int count) {
    std::vector<QDBusConnection> buses;
    buses.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        buses.push_back(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("flood-%1").arg(i)));
    return buses;
}

QVariant listOf(const QList<int>& ids) { return QVariant::fromValue(ids); }

MenuEventList events(qsizetype count, int id, const QString& name) {
    MenuEventList list;
    list.reserve(count);
    for (qsizetype i = 0; i < count; ++i) list.append({id, name, QDBusVariant(0), 0});
    return list;
}

// A variant holding a variant, `depth` times, around an int.
QDBusVariant nested(int depth) {
    QDBusVariant value(0);
    for (int i = 1; i < depth; ++i) value = QDBusVariant(QVariant::fromValue(value));
    return value;
}

using Flood = std::function<Outcome(const Target&)>;

const QMap<QString, Flood> floods{
    // COUNT capture signals; SERVICE is the signal's interface.
    {QStringLiteral("capture-signals"),
     [](const Target& target) {
         QDBusConnection bus = QDBusConnection::sessionBus();
         Outcome outcome;
         for (qsizetype i = 0; i < target.count; ++i) {
             bus.send(QDBusMessage::createSignal(QStringLiteral("/"), target.service, QStringLiteral("openMenu")));
             ++outcome.sent;
         }
         // A call to the bus returns after the bus has taken every signal before it.
         bus.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
         return outcome;
     }},
    // COUNT StatusNotifierHostRegistered signals from a connection that is no watcher.
    {QStringLiteral("spoof-host-registered"),
     [](const Target& target) {
         QDBusConnection bus = QDBusConnection::sessionBus();
         Outcome outcome;
         for (qsizetype i = 0; i < target.count; ++i, ++outcome.sent)
             bus.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                 QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                 QStringLiteral("StatusNotifierHostRegistered")));
         bus.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
         return outcome;
     }},
    // The watcher's name taken and given up COUNT times, as a watcher that restarts again and again.
    {QStringLiteral("watcher-restarts"),
     [](const Target& target) {
         QDBusConnection bus = QDBusConnection::sessionBus();
         const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
         Outcome outcome;
         for (qsizetype i = 0; i < target.count; ++i, ++outcome.sent) {
             if (!bus.registerService(watcher) || !bus.unregisterService(watcher)) ++outcome.errors;
             // Each restart is seen by the tray before the next one comes.
             QCoreApplication::processEvents();
         }
         return outcome;
     }},
    // One AboutToShowGroup of COUNT root ids.
    {QStringLiteral("about-to-show-group"),
     [](const Target& target) {
         return sendOne(menuCall(target, QStringLiteral("AboutToShowGroup"), {listOf(QList<int>(target.count, 0))}));
     }},
    // COUNT AboutToShow of the root on each of ARG connections (default 1).
    {QStringLiteral("about-to-show"),
     [](const Target& target) {
         auto buses = connections(target.argument.isEmpty() ? 1 : target.argument.toInt());
         std::vector<QDBusMessage> calls(size_t(target.count * qsizetype(buses.size())),
                                         menuCall(target, QStringLiteral("AboutToShow"), {0}));
         return sendAll(calls, buses);
     }},
    // COUNT pairs of Event "opened" and "closed" on the root.
    {QStringLiteral("opened-closed"),
     [](const Target& target) {
         std::vector<QDBusMessage> calls;
         for (qsizetype i = 0; i < target.count; ++i)
             for (const char* name : {"opened", "closed"})
                 calls.push_back(menuCall(target, QStringLiteral("Event"),
                                          {0, QString::fromLatin1(name), QVariant::fromValue(QDBusVariant(0)), 0u}));
         auto buses = connections(1);
         return sendAll(calls, buses);
     }},
    // One EventGroup of COUNT "clicked" events on entry ARG.
    {QStringLiteral("clicked-group"),
     [](const Target& target) {
         return sendOne(menuCall(target, QStringLiteral("EventGroup"),
                                 {QVariant::fromValue(events(target.count, target.argument.toInt(), "clicked"))}));
     }},
    // COUNT separate Event "clicked" calls on entry ARG, one after another.
    {QStringLiteral("clicks"),
     [](const Target& target) {
         Outcome outcome;
         const QDBusMessage call =
             menuCall(target, QStringLiteral("Event"),
                      {target.argument.toInt(), QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
         for (qsizetype i = 0; i < target.count; ++i, ++outcome.sent)
             note(outcome, QDBusConnection::sessionBus().call(call, QDBus::Block, longCallMs));
         return outcome;
     }},
    // One EventGroup of COUNT root "opened" events.
    {QStringLiteral("opened-group"),
     [](const Target& target) {
         return sendOne(
             menuCall(target, QStringLiteral("EventGroup"), {QVariant::fromValue(events(target.count, 0, "opened"))}));
     }},
    // One GetGroupProperties of COUNT ids, each of 0 to 11 again and again: most known, some not.
    {QStringLiteral("group-properties"),
     [](const Target& target) {
         QList<int> ids(target.count);
         for (qsizetype i = 0; i < target.count; ++i) ids[i] = int(i % 12);
         return sendOne(menuCall(target, QStringLiteral("GetGroupProperties"), {listOf(ids), QStringList()}));
     }},
    // COUNT Event calls on the root, each carrying ARG KiB of data, sent without waiting.
    {QStringLiteral("heavy-events"),
     [](const Target& target) {
         const QByteArray data(qsizetype(target.argument.toInt()) * 1024, 'x');
         std::vector<QDBusMessage> calls(size_t(target.count), menuCall(target, QStringLiteral("Event"),
                                                                        {0, QStringLiteral("hovered"),
                                                                         QVariant::fromValue(QDBusVariant(data)), 0u}));
         auto buses = connections(1);
         return sendAll(calls, buses);
     }},
    // One Event whose data is a variant nested COUNT deep.
    {QStringLiteral("deep-variant"),
     [](const Target& target) {
         return sendOne(menuCall(target, QStringLiteral("Event"),
                                 {0, QStringLiteral("hovered"), QVariant::fromValue(nested(int(target.count))), 0u}));
     }},
    // COUNT calls of every menu method with arguments of the wrong types: each must come back an error.
    {QStringLiteral("malformed"),
     [](const Target& target) {
         std::vector<QDBusMessage> calls;
         for (qsizetype i = 0; i < target.count; ++i) {
             calls.push_back(menuCall(target, QStringLiteral("GetLayout"), {QStringLiteral("zero")}));
             calls.push_back(menuCall(target, QStringLiteral("Event"), {0}));
             calls.push_back(menuCall(target, QStringLiteral("EventGroup"), {42}));
             calls.push_back(menuCall(target, QStringLiteral("AboutToShowGroup"), {QStringList{QStringLiteral("0")}}));
             calls.push_back(menuCall(target, QStringLiteral("GetProperty"), {1}));
             calls.push_back(menuCall(target, QStringLiteral("NoSuchMethod"), {}));
         }
         auto buses = connections(1);
         return sendAll(calls, buses);
     }},
    // One GetLayout of the whole menu: whether the menu answers, and how fast.
    {QStringLiteral("get-layout"),
     [](const Target& target) {
         Outcome outcome;
         QDBusMessage call = menuCall(target, QStringLiteral("GetLayout"), {0, -1, QStringList()});
         outcome.sent = 1;
         note(outcome, QDBusConnection::sessionBus().call(call, QDBus::Block, int(target.count)));
         return outcome;
     }},
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList words = QCoreApplication::arguments();
    const auto flood = floods.constFind(words.value(1));
    if (words.size() < 5 || flood == floods.constEnd()) {
        std::fprintf(stderr, "usage: maskwell-e2e-flood KIND COUNT SERVICE MENU_PATH [ARG]\n");
        return 2;
    }
    platform::qt::registerDBusTrayTypes();
    const Target target{words[3], words[4], words[2].toLongLong(), words.value(5)};
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = flood.value()(target);
    const QJsonObject result{{QStringLiteral("sent"), double(outcome.sent)},
                             {QStringLiteral("errors"), double(outcome.errors)},
                             {QStringLiteral("first-error"), outcome.firstError},
                             {QStringLiteral("seconds"), double(clock.nsecsElapsed()) / 1e9}};
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
