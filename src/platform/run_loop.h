#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace platform {

enum class RunLoopMode {
    // Not served while a menu is being tracked.
    defaultMode,
    // Served always, menu tracking included.
    commonModes,
};

class RunLoop;

// The way into a run loop's queue for other threads, which may still hold it
// when the run loop is gone: from then on what it is given is dropped.
class MainQueue {
public:
    explicit MainQueue(RunLoop& runLoop) : runLoop_(&runLoop) {}
    // Any thread.
    void async(std::function<void()> block);

private:
    friend class RunLoop;
    void close();

    std::mutex mutex_;
    RunLoop* runLoop_;
};

// The main thread's run loop and queue. Everything here is called on the main
// thread, except async, which any thread may call while the run loop lives;
// a thread that may outlive it posts through queue() instead.
class RunLoop {
public:
    RunLoop() : queue_(std::make_shared<MainQueue>(*this)) {}
    virtual ~RunLoop() { closeQueue(); }
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // A timer the run loop owns for the life of the process (or, when it does
    // not repeat, until it has fired once).
    virtual void addTimer(double interval, bool repeats, RunLoopMode mode, std::function<void()> block) = 0;
    virtual void async(std::function<void()> block) = 0;
    virtual void asyncAfter(double seconds, std::function<void()> block) = 0;

    // Scheduled the usual way: in the default mode.
    void scheduledTimer(double interval, bool repeats, std::function<void()> block) {
        addTimer(interval, repeats, RunLoopMode::defaultMode, std::move(block));
    }

    std::shared_ptr<MainQueue> queue() const { return queue_; }

protected:
    // Backends call it first in their destructor: once it returns, nothing
    // reaches async through the queue, and a post under way has finished.
    void closeQueue() { queue_->close(); }

private:
    std::shared_ptr<MainQueue> queue_;
};

}  // namespace platform
