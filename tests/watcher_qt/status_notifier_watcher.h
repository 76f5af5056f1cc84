#pragma once

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>

// A panel's org.kde.StatusNotifierWatcher, for the tests' panels of their own:
// items register here, and an item whose owner leaves the bus is dropped.
// What it was asked goes to `note`, as a kind and its fields.
class StatusNotifierWatcher final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    using Note = std::function<void(const QString& kind, QJsonObject fields)>;

    explicit StatusNotifierWatcher(Note note, QObject* parent = nullptr);

    QStringList registeredItems() const { return items_; }
    // The next `count` registrations are taken and dropped at once, as a watcher
    // does whose proxy for the item fails: noted as "item-dropped", never listed.
    void dropRegistrations(int count) { dropsLeft_ = count; }
    // Lists the items dropped so far after all, as a watcher does whose proxy for them came good.
    void listDropped();
    bool isHostRegistered() const { return hostRegistered_; }
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& serviceOrPath);
    void RegisterStatusNotifierHost(const QString& service);

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();
    // For the host in this process: an item to show, by bus name and object path.
    void itemAdded(const QString& service, const QString& path);

private:
    void ownerLeft(const QString& service);
    void list(const QString& service, const QString& path);

    Note note_;
    QStringList items_;
    bool hostRegistered_ = false;
    int dropsLeft_ = 0;
    // The dropped items, by bus name and object path.
    QList<QPair<QString, QString>> dropped_;
    QDBusServiceWatcher owners_;
};
