#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <list>
#include <memory>

#include "platform/qt/menu_tracking.h"
#include "platform/run_loop.h"

class QTimer;

namespace platform::qt {

// Seconds as a timer interval: rounded up, so nothing fires before its time;
// zero for anything not above zero.
std::chrono::milliseconds timerInterval(double seconds);

// The main thread's Qt event loop with run-loop modes: a default-mode timer
// that comes due while a menu is tracked waits and fires once after it closed.
// While only panels' menus are tracked, a repeating one still fires at least
// once within the shown bound, so no D-Bus client can hold it off for good.
class QtRunLoop final : public RunLoop {
public:
    QtRunLoop(MenuTracking& tracking, std::chrono::milliseconds shownBound);
    ~QtRunLoop() override;

    void addTimer(double interval, bool repeats, RunLoopMode mode, std::function<void()> block) override;
    void async(std::function<void()> block) override;
    void asyncAfter(double seconds, std::function<void()> block) override;

private:
    struct Timer;
    void timerCameDue(Timer* timer);
    void fire(Timer* timer);
    void fireWaitingTimers();

    bool mustWait(const Timer& timer) const;

    MenuTracking& tracking_;
    std::chrono::milliseconds shownBound_;
    std::list<std::unique_ptr<Timer>> timers_;
    QObject context_;
};

}  // namespace platform::qt
