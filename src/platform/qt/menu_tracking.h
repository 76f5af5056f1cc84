#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <set>

namespace platform::qt {

// A panel that draws our menu over D-Bus may report the opening and never the
// closing; tracking such a menu ends by itself this long after it opened, and
// while only such menus are open a waiting timer fires at least this often.
constexpr std::chrono::milliseconds panelMenuTrackingBound = std::chrono::seconds(20);
// Some panels ask for the menu but never report that it opened or closed;
// such a request holds timers back for one of the tray's ticks at most.
constexpr std::chrono::milliseconds panelUnconfirmedMenuBound = std::chrono::seconds(3);

// Whether any of our menus is being tracked, the Qt counterpart of a run loop
// in its menu-tracking mode: our own menus on screen, and menus that panels
// draw for us.
class MenuTracking {
public:
    void begin(const void* menu) { own_.insert(menu); }
    void beginPanel(const void* menu) { panel_.insert(menu); }
    // Ends either kind.
    void end(const void* menu);
    bool isTracking() const { return !own_.empty() || !panel_.empty(); }
    // Only a person closes our own menus; panels' menus are bounded.
    bool ownMenuOpen() const { return !own_.empty(); }

    // Runs from the event loop once the last open menu has closed (unless
    // another opened meanwhile).
    void setOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

private:
    std::set<const void*> own_;
    std::set<const void*> panel_;
    std::function<void()> onEnded_;
    QObject context_;
};

}  // namespace platform::qt
