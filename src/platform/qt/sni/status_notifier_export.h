#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "platform/qt/sni/status_notifier_item.h"

namespace platform::qt {

class DBusMenu;
class PanelMenu;

// The item and its menu on the process's session-bus connection, registered
// with the StatusNotifierWatcher whenever one appears, however often it comes
// and goes. Hosted while a watcher runs that has a host (a panel) registered,
// unless the watcher still lacks the item once the registrations made again
// have run out: then no panel shows it, until the watcher lists it after all.
class StatusNotifierExport final : public QObject {
    Q_OBJECT

public:
    // Asks the bus synchronously whether a host is there, so hosted() is
    // right from the start; a watcher that does not answer soon counts as none.
    StatusNotifierExport(StatusNotifierItem::Click click, std::function<void()> hostedChanged);
    ~StatusNotifierExport() override;

    StatusNotifierItem& item() { return item_; }
    void setMenu(PanelMenu* menu);
    bool hosted() const { return hosted_ && listed_; }
    // The name the item goes by on the bus; empty when it could not be exported.
    const QString& serviceName() const { return serviceName_; }

private Q_SLOTS:
    void hostRegistered();
    void hostUnregistered();
    void itemRegistered(const QString& item);

private:
    void watcherOwnerChanged(const QString& newOwner);
    // Registers now and once more a second later, with the same watcher.
    void registerWithWatcher();
    // Registers again while the watcher's list lacks the item, up to `registrationsLeft` times.
    void confirmListed(const QDBusMessage& registration, int registrationsLeft);
    void askWhetherHosted();
    // Plasma, whose watcher is KDE's, draws a named icon shrunk from the
    // system's sizes; it is given the pixmaps alone.
    void offerThemedIconUnlessKde(const QString& watcherOwner);
    void setHosted(bool hosted);
    void setListed(bool listed);
    // Tells of a change of hosted() made by `change`.
    void changeHosting(const std::function<void()>& change);
    bool exported() const { return !serviceName_.isEmpty(); }
    void unexportMenu();

    QDBusConnection bus_;
    QString serviceName_;
    StatusNotifierItem item_;
    std::unique_ptr<DBusMenu> menu_;
    bool menuExported_ = false;
    QDBusServiceWatcher watcher_;
    std::function<void()> hostedChanged_;
    bool hosted_ = false;
    bool listed_ = true;
    // Counts the watchers seen, so that an answer of one that has gone since is dropped.
    int watcherGeneration_ = 0;
};

}  // namespace platform::qt
