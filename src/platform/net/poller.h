#pragma once

#include <sys/epoll.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/net/deadline.h"

namespace net {

// The descriptors one thread waits on, level-triggered: a descriptor stays
// registered for as long as it is open, with the interest its owner last
// asked for, so that waiting on it again costs no system call. One thread
// only.
class Poller {
public:
    class Watcher {
    public:
        // What became ready (EPOLLIN, EPOLLOUT, EPOLLHUP, EPOLLERR). The
        // watcher may remove, or add, any descriptor, itself included.
        virtual void ready(std::uint32_t events) = 0;

    protected:
        ~Watcher() = default;
    };

    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    bool valid() const { return epoll_ >= 0; }

    bool add(int handle, std::uint32_t interest, Watcher& watcher);
    bool change(int handle, std::uint32_t interest, Watcher& watcher);
    // Before the descriptor is closed; a readiness already taken for it is
    // dropped, so that it never reaches a watcher that has gone.
    void remove(int handle, const Watcher& watcher);

    // Sleeps until a descriptor is ready or until passes, and runs the
    // watchers of those that are.
    void wait(std::optional<Deadline> until);

private:
    int epoll_;
    std::array<epoll_event, 16> taken_{};
    int takenCount_ = 0;
};

}  // namespace net
