#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace net {

// Tasks handed to one io_context's thread from any thread. The hand-over
// takes a lock of its own, released before the thread is woken, and only
// the first task into an empty inbox wakes it: tasks handed over together
// reach the thread in one wake-up, and a woken thread never sleeps again at
// once on a lock its waker still holds.
template <typename Task>
class TaskInbox {
public:
    // take runs on the context's thread with each task, in the order given.
    TaskInbox(boost::asio::io_context& context, std::function<void(Task)> take)
        : context_(context), take_(std::move(take)), bell_(context) {
        const int bell = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (bell < 0) return;
        bell_.assign(bell);
        listen();
    }
    TaskInbox(const TaskInbox&) = delete;
    TaskInbox& operator=(const TaskInbox&) = delete;

    void hand(Task task) {
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            first = tasks_.empty();
            tasks_.push_back(std::move(task));
        }
        if (!first) return;
        if (!bell_.is_open()) {
            // Without a bell of its own, the context's queue carries the call.
            boost::asio::post(context_, [this] { takeAll(); });
            return;
        }
        const std::uint64_t one = 1;
        (void)::write(bell_.native_handle(), &one, sizeof one);
    }

private:
    void listen() {
        bell_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                         [this](const boost::system::error_code& error) {
                             if (error) return;
                             drain();
                             listen();
                         });
    }

    // The bell is read before the tasks are taken: a task handed over after
    // that rings again, and one handed over before is taken now.
    void drain() {
        std::uint64_t rung = 0;
        (void)::read(bell_.native_handle(), &rung, sizeof rung);
        takeAll();
    }

    void takeAll() {
        std::vector<Task> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(tasks_);
        }
        for (Task& task : taken) take_(std::move(task));
    }

    boost::asio::io_context& context_;
    std::function<void(Task)> take_;
    boost::asio::posix::stream_descriptor bell_;
    std::mutex mutex_;
    std::vector<Task> tasks_;
};

}  // namespace net
