/*
 * Runs blocks on Qt's event loop, from timers, queued calls and delays, and holds default-mode
 * timers back while a menu is tracked. A timer due in that time is only marked as waiting; when
 * tracking ends, the marked ones fire. Blocks can add timers or run a nested loop, so entries are
 * looked up again rather than assumed to be still there.
 */
#include "platform/qt/qt_run_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace platform::qt {

// Rounds up, so that a timer is not set shorter than asked: 0.0105 seconds become 11 milliseconds.
// Zero, negative and not-a-number give 0, and long intervals stop at the largest int, the type
// QTimer counts in.
std::chrono::milliseconds timerInterval(double seconds) {
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    const double milliseconds = std::ceil(seconds * 1000.0);
    constexpr double longest = std::numeric_limits<int>::max();
    return std::chrono::milliseconds(static_cast<int>(std::min(milliseconds, longest)));
}

struct QtRunLoop::Timer {
    std::unique_ptr<QTimer> timer;
    std::function<void()> block;
    bool repeats = false;
    RunLoopMode mode = RunLoopMode::defaultMode;
    bool waitingForTracking = false;
    // Starts at creation, so the first wait is measured from there.
    std::chrono::steady_clock::time_point lastFired = std::chrono::steady_clock::now();
};

QtRunLoop::QtRunLoop(MenuTracking& tracking, std::chrono::milliseconds shownBound)
    : tracking_(tracking), shownBound_(shownBound) {
    tracking_.setOnEnded([this] { fireWaitingTimers(); });
}

QtRunLoop::~QtRunLoop() {
    closeQueue();
    // The tracking state outlives this loop and would otherwise keep a callback into a destroyed
    // object.
    tracking_.setOnEnded(nullptr);
}

void QtRunLoop::addTimer(double interval, bool repeats, RunLoopMode mode, std::function<void()> block) {
    auto entry = std::make_unique<Timer>();
    entry->timer = std::make_unique<QTimer>();
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->timer->setSingleShot(!repeats);
    entry->timer->setInterval(timerInterval(interval));
    entry->block = std::move(block);
    entry->repeats = repeats;
    entry->mode = mode;
    // The entry lives on the heap, so this pointer stays valid when the vector grows and moves its
    // owning pointers.
    Timer* timer = entry.get();
    QObject::connect(timer->timer.get(), &QTimer::timeout, &context_, [this, timer] { timerCameDue(timer); });
    timers_.push_back(std::move(entry));
    timer->timer->start();
}

bool QtRunLoop::mustWait(const Timer& timer) const {
    if (timer.mode != RunLoopMode::defaultMode || !tracking_.isTracking()) return false;
    // A one-shot timer has no next time to fall back on, so it waits for the end of tracking,
    // whatever the bound.
    if (tracking_.ownMenuOpen() || !timer.repeats) return true;
    // Fires now if waiting for its next time would take it past the bound.
    const auto sinceFired = std::chrono::steady_clock::now() - timer.lastFired;
    // With a bound of 5 seconds and an interval of 2, a timer due 2.1 seconds after it last fired
    // waits, as 4.1 is within the bound; due again at 4.1 it fires, as 6.1 is not.
    return sinceFired + timer.timer->intervalAsDuration() <= shownBound_;
}

void QtRunLoop::timerCameDue(Timer* timer) {
    if (mustWait(*timer)) {
        // A repeating timer goes on ticking, but several missed times leave one mark and so one
        // late firing.
        timer->waitingForTracking = true;
        return;
    }
    fire(timer);
}

void QtRunLoop::fire(Timer* timer) {
    timer->waitingForTracking = false;
    timer->lastFired = std::chrono::steady_clock::now();
    // Copied, because erasing a one-shot entry destroys the block it holds before the call below.
    std::function<void()> block = timer->block;
    if (!timer->repeats) {
        auto it =
            std::find_if(timers_.begin(), timers_.end(), [timer](const auto& entry) { return entry.get() == timer; });
        // Deleted later: this may run inside the timer's own timeout signal.
        timer->timer.release()->deleteLater();
        timers_.erase(it);
    }
    if (block) block();
}

void QtRunLoop::fireWaitingTimers() {
    // Collected first, since a block may change the list of timers while it is being walked.
    std::vector<Timer*> waiting;
    for (const auto& entry : timers_)
        if (entry->waitingForTracking) waiting.push_back(entry.get());
    for (Timer* timer : waiting) {
        // A block may have opened a menu again, or a nested run of this loop fired it already.
        if (tracking_.isTracking()) return;
        // Compares addresses before reading anything, because a one-shot timer that has fired
        // since no longer exists.
        const bool stillWaiting = std::any_of(timers_.begin(), timers_.end(), [timer](const auto& entry) {
            return entry.get() == timer && entry->waitingForTracking;
        });
        if (stillWaiting) fire(timer);
    }
}

void QtRunLoop::async(std::function<void()> block) {
    // A completion may come from the background while the process is ending.
    QCoreApplication* application = QCoreApplication::instance();
    if (!block || !application) return;
    // Queued to the application's thread, so the block runs there and never inside this call,
    // whichever thread asks.
    QMetaObject::invokeMethod(application, std::move(block), Qt::QueuedConnection);
}

void QtRunLoop::asyncAfter(double seconds, std::function<void()> block) {
    if (!block) return;
    const int milliseconds = static_cast<int>(timerInterval(seconds).count());
    // Tied to the application object, so a block still pending when that is destroyed is dropped.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(), std::move(block));
}

}  // namespace platform::qt
