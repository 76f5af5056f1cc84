#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <set>
#include <utility>

namespace platform::qt {

// A panel that draws our menu over D-Bus may report the opening and never the
// closing: such a menu counts as shown for this long at most after it opened,
// and while only panels' menus are tracked a waiting repeating timer still
// fires at least this often, whatever any client calls.
constexpr std::chrono::milliseconds panelShownBound = std::chrono::seconds(20);

// Whether any of our menus is being tracked, the Qt counterpart of a run loop
// in its menu-tracking mode: our own menus on screen, and menus that panels
// draw for us.
class MenuTracking {
public:
    // Why a menu holds timers back: it is on screen (until a person closes
    // it), a chosen entry's command has yet to run, or a panel draws it
    // (for a bounded while).
    enum class Hold { shown, choiceRunning, panelDrawn };

    void begin(const void* menu, Hold hold) { holds_.insert({menu, hold}); }
    void end(const void* menu, Hold hold);
    bool isTracking() const { return !holds_.empty(); }
    // Held by anything but a panel's drawing, which is bounded.
    bool ownMenuOpen() const;

    // Runs from the event loop once the last open menu has closed (unless
    // another opened meanwhile).
    void setOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

private:
    std::set<std::pair<const void*, Hold>> holds_;
    std::function<void()> onEnded_;
    QObject context_;
};

}  // namespace platform::qt
