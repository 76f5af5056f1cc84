#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace net {

// Tasks handed to the loop's thread from any other. The loop's own post
// wakes its thread while still holding its lock, so the woken thread
// sleeps once more on that lock; here the lock is let go before one write
// to an event counter wakes the thread, and tasks handed over before it
// has woken share that write.
template <typename Task>
class TaskInbox {
public:
    TaskInbox(boost::asio::io_context& context, std::function<void(Task)> take)
        : context_(context), take_(std::move(take)), signal_(context) {
        const int counter = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (counter < 0) return;
        signal_.assign(counter);
        await();
    }

    void put(Task task) {
        if (!signal_.is_open()) {
            // No event counter to be had: the loop's own post still works.
            boost::asio::post(context_, [this, task = std::move(task)]() mutable { take_(std::move(task)); });
            return;
        }
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            if (signalled_) return;
            signalled_ = true;
        }
        const std::uint64_t one = 1;
        (void)!::write(signal_.native_handle(), &one, sizeof one);
    }

private:
    void await() {
        signal_.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                           [this](const boost::system::error_code& error) {
                               if (error) return;
                               drain();
                               await();
                           });
    }

    void drain() {
        std::uint64_t count = 0;
        (void)!::read(signal_.native_handle(), &count, sizeof count);
        std::vector<Task> arrived;
        {
            std::lock_guard lock(mutex_);
            arrived.swap(tasks_);
            signalled_ = false;
        }
        for (auto& task : arrived) take_(std::move(task));
    }

    boost::asio::io_context& context_;
    std::function<void(Task)> take_;
    boost::asio::posix::stream_descriptor signal_;
    std::mutex mutex_;
    std::vector<Task> tasks_;
    bool signalled_ = false;
};

}  // namespace net
