/*
 * Reports the signals of followed items and menus, and turns request words into D-Bus calls. A
 * request is checked against a table of call shapes, built into a message and sent asynchronously,
 * so the event loop goes on delivering signals while a call is open. Several calls may be open at
 * once; the tag carried into the reply line pairs an answer with its request.
 */
#include "status_notifier_host.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include "dbus_json.h"
#include "report.h"

namespace {

// Both names must stay above callShapes, which copies them while the file's globals are
// initialised in order.
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");

// Replies come in the order of the bus, not of the requests; a generous bound
// still ends a request that the tray never answers.
constexpr int callTimeoutMs = 15000;

// Keeps the message's argument order. A single result is still wrapped in an array, and a reply
// without arguments gives [].
QJsonArray argumentsOf(const QDBusMessage& message) {
    QJsonArray arguments;
    for (const QVariant& argument : message.arguments()) arguments.append(jsonOf(argument));
    return arguments;
}

// run() accepts exactly 4 + numbers + texts words. For "event", with 1 and 1, that is six, as in
// "t1 event SERVICE PATH 3 clicked".
struct CallShape {
    QString interface;
    QString method;
    int numbers;  // trailing words that are integers
    int texts;    // words after them that are passed as text
};

// command service path [numbers...] [texts...]
const QMap<QString, CallShape> callShapes{
    {QStringLiteral("item-properties"),
     {QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"), 0, 0}},
    {QStringLiteral("get-layout"), {menuInterface, QStringLiteral("GetLayout"), 0, 0}},
    {QStringLiteral("about-to-show"), {menuInterface, QStringLiteral("AboutToShow"), 1, 0}},
    {QStringLiteral("event"), {menuInterface, QStringLiteral("Event"), 1, 1}},
    {QStringLiteral("activate"), {itemInterface, QStringLiteral("Activate"), 2, 0}},
    {QStringLiteral("context-menu"), {itemInterface, QStringLiteral("ContextMenu"), 2, 0}},
};

}  // namespace

void StatusNotifierHost::follow(const QString& service, const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QStringList itemSignals{QStringLiteral("NewTitle"),         QStringLiteral("NewIcon"),
                                  QStringLiteral("NewAttentionIcon"), QStringLiteral("NewOverlayIcon"),
                                  QStringLiteral("NewToolTip"),       QStringLiteral("NewStatus")};
    // A slot that takes a QDBusMessage receives a signal whatever its arguments are, so one relay
    // serves these differing signatures.
    for (const QString& name : itemSignals)
        bus.connect(service, path, itemInterface, name, this, SLOT(relay(QDBusMessage)));
    // The menu's object path is the item's to choose; any path of the service will do.
    const QStringList menuSignals{QStringLiteral("LayoutUpdated"), QStringLiteral("ItemsPropertiesUpdated"),
                                  QStringLiteral("ItemActivationRequested")};
    for (const QString& name : menuSignals)
        bus.connect(service, QString(), menuInterface, name, this, SLOT(relay(QDBusMessage)));
}

// The line tells interface, member and path, but not which service sent the signal.
void StatusNotifierHost::relay(const QDBusMessage& signal) {
    report(QStringLiteral("signal"), {{QStringLiteral("interface"), signal.interface()},
                                      {QStringLiteral("member"), signal.member()},
                                      {QStringLiteral("path"), signal.path()},
                                      {QStringLiteral("arguments"), argumentsOf(signal)}});
}

void StatusNotifierHost::run(const QStringList& words) {
    // value() gives an empty string for a missing word, so a lone tag reaches the error reply
    // below instead of an index out of range.
    const QString tag = words.value(0);
    const QString command = words.value(1);
    const auto shape = callShapes.constFind(command);
    // The end check comes first, as shape can't be dereferenced there. The size check is what
    // makes the words[...] accesses below valid.
    if (shape == callShapes.constEnd() || words.size() != 4 + shape->numbers + shape->texts) {
        report(QStringLiteral("reply"),
               {{QStringLiteral("tag"), tag},
                {QStringLiteral("error"), QStringLiteral("bad request: ") + words.join(u' ')}});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(words[2], words[3], shape->interface, shape->method);
    QList<QVariant> arguments;
    // toInt() turns a word that is not a number into 0, so such a request is still sent.
    for (int i = 0; i < shape->numbers; ++i) arguments.append(words[4 + i].toInt());
    if (command == QLatin1String("item-properties")) {
        arguments.append(itemInterface);
    } else if (command == QLatin1String("get-layout")) {
        // The whole tree with every property, as a panel asks before it draws the menu.
        arguments = {0, -1, QStringList()};
    } else if (command == QLatin1String("event")) {
        arguments.append(words[5]);
        // The C++ types fix the signature of the call: QDBusVariant makes this argument a variant
        // instead of a plain integer, and 0u makes the next one unsigned. With the id and the name
        // before them the message reads "isvu".
        arguments.append(QVariant::fromValue(QDBusVariant(0)));
        arguments.append(0u);
    }
    call.setArguments(arguments);
    send(tag, call);
}

// The watcher is a child of the host, so it goes with the host if the call is still open;
// otherwise it deletes itself once finished. The tag is captured by value because the lambda runs
// after send() has returned.
void StatusNotifierHost::send(const QString& tag, const QDBusMessage& call) {
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, callTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [tag](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage answer = finished->reply();
        // A call that runs into callTimeoutMs ends here too, as an error, so the driver still gets
        // a line for its tag.
        if (answer.type() == QDBusMessage::ErrorMessage) {
            report(QStringLiteral("reply"),
                   {{QStringLiteral("tag"), tag},
                    {QStringLiteral("error"), answer.errorName() + u' ' + answer.errorMessage()}});
            return;
        }
        report(QStringLiteral("reply"), {{QStringLiteral("tag"), tag}, {QStringLiteral("value"), argumentsOf(answer)}});
    });
}
