#pragma once

#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/menu.h"
#include "platform/qt/sni/dbus_tray_types.h"
#include "platform/qt/sni/panel_menu.h"

namespace platform::qt {

// The menu as com.canonical.dbusmenu, for panels that draw it themselves.
// An entry's id is its position plus one, so ids stay as long as the entries
// stay; the panel hears only of what changed: a title as one property update,
// anything else as a new layout revision.
class DBusMenu final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenu(PanelMenu& menu);
    ~DBusMenu() override;

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   platform::qt::MenuLayout& layout);
    platform::qt::MenuItemPropertiesList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const platform::qt::MenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const platform::qt::MenuItemPropertiesList& updatedProps,
                                const platform::qt::MenuItemPropertyNamesList& removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    bool knows(int id) const;
    QVariantMap propertiesOf(int id, const QStringList& names) const;
    void shownChanged(const std::vector<MenuItem>& before);
    enum class EventKind { opened, closed, clicked, other };
    static constexpr size_t eventKinds = 4;
    static EventKind kindOf(int id, const QString& eventId);
    void handle(int id, EventKind kind);

    PanelMenu& menu_;
    uint revision_ = 1;
};

}  // namespace platform::qt
