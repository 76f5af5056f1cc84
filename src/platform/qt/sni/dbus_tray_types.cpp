/*
 * Defines how the tray's icon, tooltip and menu structures are written to and read from D-Bus
 * messages, and turns a QIcon into raw pixels for them. registerDBusTrayTypes makes the types
 * known to Qt and has to run before one of them is sent or received. Each writing operator has a
 * reading one that takes the same fields in the same order. That order is the wire format, so a
 * change to one side needs the same change on the other and must still fit what panels expect.
 */
#include "platform/qt/sni/dbus_tray_types.h"

#include <QDBusMetaType>
#include <QImage>
#include <QPixmap>
#include <QtEndian>
#include <algorithm>

#include "platform/qt/sni/icon_sides.h"

namespace platform::qt {

void registerDBusTrayTypes() {
    // A local static is initialised on the first call only, so each DBusMenu can call this without
    // registering anything twice.
    static const bool registered = [] {
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<IconPixmapList>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuLayout>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<MenuItemPropertiesList>();
        qDBusRegisterMetaType<MenuItemPropertyNames>();
        qDBusRegisterMetaType<MenuItemPropertyNamesList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        // Signals and slots name the lists by their aliases.
        qRegisterMetaType<IconPixmapList>("platform::qt::IconPixmapList");
        qRegisterMetaType<MenuItemPropertiesList>("platform::qt::MenuItemPropertiesList");
        qRegisterMetaType<MenuItemPropertyNamesList>("platform::qt::MenuItemPropertyNamesList");
        qRegisterMetaType<MenuEventList>("platform::qt::MenuEventList");
        return true;
    }();
    (void)registered;
}

IconPixmapList iconPixmapsOf(const QIcon& icon) {
    IconPixmapList pixmaps;
    // No icon gives an empty list, not a list with an empty pixmap.
    if (icon.isNull()) return pixmaps;
    for (const int side : iconSides) {
        // Pixels, not points: on a scaled desktop Qt would double them, and no pixmap would be the size asked for.
        const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        // An image file is not scaled up: its largest size comes once.
        const bool offered = std::any_of(pixmaps.begin(), pixmaps.end(), [&](const IconPixmap& pixmap) {
            // If the largest image is 32 by 32, asking for 48 and then 64 returns 32 by 32 both
            // times, and the second is dropped. The real size is compared, not the side asked for.
            return pixmap.width == image.width() && pixmap.height == image.height();
        });
        if (image.isNull() || offered) continue;
        IconPixmap pixmap{image.width(), image.height(), QByteArray()};
        // Four bytes a pixel, so 22 by 22 takes 1936. The first factor is widened so that the
        // product is not computed as int, and the buffer gets its full size before its address is
        // taken, since resizing may move it.
        pixmap.bytes.resize(qsizetype(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            // Each row is looked up by its own address, so the output stays packed even if the
            // image's rows are padded.
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            // A pixel is one number in the machine's byte order, with alpha in the top byte.
            // Big-endian order makes the bytes alpha, red, green, blue on every machine:
            // 0x80FF0000 is stored as 80 FF 00 00.
            for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(row[x]);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap) {
    argument.beginStructure();
    // Width and height look alike on the wire, so swapping them would raise no error and would
    // show only in icons that are not square.
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& toolTip) {
    argument.beginStructure();
    // The pixmaps are a list nested in this structure, and each one is written by the IconPixmap
    // operator above.
    argument << toolTip.iconName << toolTip.iconPixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.iconPixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The element type is named up front, so a layout without children still sends a properly
    // typed empty array.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    // A D-Bus signature cannot contain itself, so a child layout travels inside a variant.
    // GetLayout stores each child as a MenuLayout, which brings Qt back to this operator for the
    // content.
    for (const QVariant& child : layout.children) argument << QDBusVariant(child);
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // Without this, reading into a layout already in use would add the new children after the old
    // ones.
    layout.children.clear();
    argument.beginArray();
    // Inside an array, atEnd tells of the array's end, not the message's.
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // A structure received in a variant is still a QDBusArgument here, not a MenuLayout;
        // qdbus_cast on the child reads it through this operator.
        layout.children.append(child.variant());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

// DBusMenu sends only an empty list of these, but the type is part of the signature of
// ItemsPropertiesUpdated and so needs its operators.
QDBusArgument& operator<<(QDBusArgument& argument, const MenuItemPropertyNames& item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItemPropertyNames& item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuEvent& event) {
    argument.beginStructure();
    // EventGroup uses only the id and the event's name, yet all four fields are read, since the
    // structure has to be taken in whole and in order.
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

}  // namespace platform::qt
