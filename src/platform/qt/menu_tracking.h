#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <set>

namespace platform::qt {

// A panel that draws our menu over D-Bus may report the opening and never the
// closing: such a menu counts as shown for this long at most after it opened,
// and while only panels' menus are tracked a waiting repeating timer still
// fires at least this often, whatever any client calls.
constexpr std::chrono::milliseconds panelMenuTrackingBound = std::chrono::seconds(20);
// A panel's opening holds default-mode timers back for one of the tray's
// ticks at most, whether or not the panel ever reports the opening or closing.
constexpr std::chrono::milliseconds panelMenuHoldBound = std::chrono::seconds(3);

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
