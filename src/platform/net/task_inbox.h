#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/net/poller.h"

namespace net {

// Tasks handed to one poller's thread from any thread. The hand-over takes
// a lock of its own, released before the thread is woken, and only the
// first task into an empty inbox wakes it: tasks handed over together reach
// the thread in one wake-up, and a woken thread never sleeps again at once
// on a lock its waker still holds. The thread takes them once the round of
// readiness that rang the bell is over (takeRung), so that what that round
// said of other descriptors is dealt with first.
template <typename Task>
class TaskInbox final : public Poller::Watcher {
public:
    // take runs on the poller's thread with each task, in the order given.
    TaskInbox(Poller& poller, std::function<void(Task)> take)
        : poller_(poller), take_(std::move(take)), bell_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (bell_ >= 0 && !poller_.add(bell_, EPOLLIN, *this)) {
            ::close(bell_);
            bell_ = -1;
        }
    }
    TaskInbox(const TaskInbox&) = delete;
    TaskInbox& operator=(const TaskInbox&) = delete;
    ~TaskInbox() {
        if (bell_ < 0) return;
        poller_.remove(bell_, *this);
        ::close(bell_);
    }

    // Without a bell, nothing can reach the thread.
    bool valid() const { return bell_ >= 0; }

    void hand(Task task) {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = tasks_.empty();
            tasks_.push_back(std::move(task));
        }
        if (first) ring();
    }

    // Wakes the thread even with nothing to take, for it to look at what else changed.
    void ring() {
        const std::uint64_t one = 1;
        (void)::write(bell_, &one, sizeof one);
    }

    // The bell is read before the tasks are taken: a task handed over after
    // that rings again, and one handed over before is taken now.
    void ready(std::uint32_t) override {
        std::uint64_t rung = 0;
        (void)::read(bell_, &rung, sizeof rung);
        rung_ = true;
    }

    void takeRung() {
        if (!rung_) return;
        rung_ = false;
        std::vector<Task> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(tasks_);
        }
        for (Task& task : taken) take_(std::move(task));
    }

private:
    Poller& poller_;
    std::function<void(Task)> take_;
    int bell_;
    bool rung_ = false;
    std::mutex mutex_;
    std::vector<Task> tasks_;
};

}  // namespace net
