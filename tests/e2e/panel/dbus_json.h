#pragma once

#include <QDBusArgument>
#include <QJsonValue>
#include <QVariant>

// D-Bus values as JSON, so that the driver reads what went over the bus
// without knowing QtDBus: structures and arrays become arrays, dictionaries
// objects, byte arrays base64 text, object paths and signatures plain text.
QJsonValue jsonOf(const QVariant& value);
QJsonValue jsonOf(const QDBusArgument& argument);
