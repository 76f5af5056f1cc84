#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

// The panel's host side: it relays every signal of a registered item and of
// its menu, and makes the calls a panel makes, on request.
class StatusNotifierHost final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Listens to the item's own signals and to those of its exported menu.
    void follow(const QString& service, const QString& path);
    // Runs one request line: a tag, a command and its words. The reply, or
    // the error, comes later as a "reply" line with the same tag.
    void run(const QStringList& words);

private Q_SLOTS:
    void relay(const QDBusMessage& signal);

private:
    void send(const QString& tag, const QDBusMessage& call);
};
