/*
 * Converts a D-Bus value to JSON by recursion between the two jsonOf overloads. The QVariant
 * overload picks a case by stored type and passes a QDBusArgument to the other, which goes by the
 * argument's current type and passes basic values back as variants. A QDBusArgument is read
 * through a cursor that moves on with each value taken, so begin, read and end calls must follow
 * the nesting of the data.
 */
#include "dbus_json.h"

#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Serves arrays and structures alike: the caller opens and closes the container, and atEnd()
// refers to the one that is open. The loop ends because jsonOf takes an element off the argument.
QJsonArray elementsOf(const QDBusArgument& argument) {
    QJsonArray elements;
    while (!argument.atEnd()) elements.append(jsonOf(argument));
    return elements;
}

QJsonObject entriesOf(const QDBusArgument& argument) {
    QJsonObject entries;
    argument.beginMap();
    while (!argument.atEnd()) {
        argument.beginMapEntry();
        // Two statements, since key and value come off the same cursor and must be read in this
        // order.
        const QJsonValue key = jsonOf(argument);
        const QJsonValue value = jsonOf(argument);
        argument.endMapEntry();
        // JSON keys are text, so a numeric key 5 is stored as "5".
        entries.insert(key.isString() ? key.toString() : QString::number(key.toDouble()), value);
    }
    argument.endMap();
    return entries;
}

}  // namespace

QJsonValue jsonOf(const QDBusArgument& argument) {
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType: return jsonOf(argument.asVariant());
    case QDBusArgument::ArrayType: {
        // Tested before beginArray(), because the bytes are extracted whole: 01 02 becomes "AQI=".
        if (argument.currentSignature() == QLatin1String("ay")) {
            QByteArray bytes;
            argument >> bytes;
            return QString::fromLatin1(bytes.toBase64());
        }
        argument.beginArray();
        QJsonArray elements = elementsOf(argument);
        argument.endArray();
        return elements;
    }
    case QDBusArgument::StructureType: {
        argument.beginStructure();
        QJsonArray fields = elementsOf(argument);
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::MapType: return entriesOf(argument);
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType: break;
    }
    return QJsonValue::Null;
}

QJsonValue jsonOf(const QVariant& value) {
    const int type = value.metaType().id();
    // fromVariant() at the end does not know the QtDBus types, so they are unwrapped first.
    if (type == qMetaTypeId<QDBusArgument>()) return jsonOf(qvariant_cast<QDBusArgument>(value));
    if (type == qMetaTypeId<QDBusVariant>()) return jsonOf(qvariant_cast<QDBusVariant>(value).variant());
    if (type == qMetaTypeId<QDBusObjectPath>()) return qvariant_cast<QDBusObjectPath>(value).path();
    if (type == qMetaTypeId<QDBusSignature>()) return qvariant_cast<QDBusSignature>(value).signature();
    if (type == QMetaType::QByteArray) return QString::fromLatin1(value.toByteArray().toBase64());
    if (type == QMetaType::QStringList) return QJsonArray::fromStringList(value.toStringList());
    if (type == QMetaType::QVariantList) {
        QJsonArray elements;
        // Elements may hold QtDBus types themselves, hence the recursion.
        for (const QVariant& element : value.toList()) elements.append(jsonOf(element));
        return elements;
    }
    if (type == QMetaType::QVariantMap) {
        QJsonObject entries;
        const QVariantMap map = value.toMap();
        for (auto entry = map.begin(); entry != map.end(); ++entry) entries.insert(entry.key(), jsonOf(entry.value()));
        return entries;
    }
    return QJsonValue::fromVariant(value);
}
