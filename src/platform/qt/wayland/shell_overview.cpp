#include "platform/qt/wayland/shell_overview.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

#include "platform/qt/sni/session_bus.h"

namespace platform::qt {
namespace {

// The shell answers its own properties at once; a menu opening is not held for longer.
constexpr int answerBoundMs = 250;

}  // namespace

bool shellOverviewActive() {
    const QString shell = QStringLiteral("org.gnome.Shell");
    QDBusMessage get =
        QDBusMessage::createMethodCall(shell, QStringLiteral("/org/gnome/Shell"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << shell << QStringLiteral("OverviewActive");
    const QDBusMessage reply = traySessionBus().call(get, QDBus::Block, answerBoundMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

}  // namespace platform::qt
