#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <set>

namespace platform::qt {

// A panel that draws our menu over D-Bus may report the opening and never the
// closing; tracking such a menu ends by itself after this long.
constexpr std::chrono::milliseconds panelMenuTrackingBound = std::chrono::seconds(20);

// Whether any of our menus is being tracked, the Qt counterpart of a run loop
// in its menu-tracking mode.
class MenuTracking {
public:
    void begin(const void* menu);
    void end(const void* menu);
    bool isTracking() const { return !open_.empty(); }

    // Runs from the event loop once the last open menu has closed (unless
    // another opened meanwhile).
    void setOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

private:
    std::set<const void*> open_;
    std::function<void()> onEnded_;
    QObject context_;
};

}  // namespace platform::qt
