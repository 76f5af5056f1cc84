#pragma once

#include <functional>

namespace platform {

enum class RunLoopMode {
    // Not served while a menu is being tracked.
    defaultMode,
    // Served always, menu tracking included.
    commonModes,
};

// The main thread's run loop and queue. Everything here is called on the main
// thread, except async, which any thread may call.
class RunLoop {
public:
    virtual ~RunLoop() = default;
    // A timer the run loop owns for the life of the process (or, when it does
    // not repeat, until it has fired once).
    virtual void addTimer(double interval, bool repeats, RunLoopMode mode, std::function<void()> block) = 0;
    virtual void async(std::function<void()> block) = 0;
    virtual void asyncAfter(double seconds, std::function<void()> block) = 0;

    // Scheduled the usual way: in the default mode.
    void scheduledTimer(double interval, bool repeats, std::function<void()> block) {
        addTimer(interval, repeats, RunLoopMode::defaultMode, std::move(block));
    }
};

}  // namespace platform
