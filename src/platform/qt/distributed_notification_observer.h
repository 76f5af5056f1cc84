#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform::qt {

// A notification name "<interface>.<member>" as the D-Bus signal it stands for.
struct SignalName {
    std::string interface;
    std::string member;
    bool operator==(const SignalName&) const = default;
};
std::optional<SignalName> signalNameOf(const std::string& notificationName);

// A subscription to a session-bus signal from any sender and any object path;
// the block runs on the main thread for every emission.
class DistributedNotificationObserver final : public QObject {
    Q_OBJECT

public:
    // Absent when there is no session bus or the name names no signal.
    static std::unique_ptr<DistributedNotificationObserver> observe(const std::string& notificationName,
                                                                    std::function<void()> block);

public Q_SLOTS:
    void deliver();

private:
    explicit DistributedNotificationObserver(std::function<void()> block) : block_(std::move(block)) {}
    std::function<void()> block_;
};

}  // namespace platform::qt
