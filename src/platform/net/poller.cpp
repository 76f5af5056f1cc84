/*
 * Wraps an epoll instance whose events carry a pointer to the watcher they belong to. wait()
 * copies a batch into taken_ and calls the watchers one by one, while remove() may be called from
 * inside such a call. Both share taken_ and takenCount_, so a watcher removed midway is skipped in
 * the rest of the batch.
 */
#include "platform/net/poller.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace net {

namespace {

// Rounded up: a wait cut short of its deadline would only wake to sleep again.
int millisecondsUntil(std::optional<Deadline> until) {
    // To epoll_wait, -1 means no time limit and 0 a look without sleeping. With 1.2 ms left the
    // result is 2.
    if (!until) return -1;
    const auto left = *until - std::chrono::steady_clock::now();
    if (left <= Deadline::duration::zero()) return 0;
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

}  // namespace

Poller::Poller() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}

Poller::~Poller() {
    if (epoll_ >= 0) ::close(epoll_);
}

bool Poller::add(int handle, std::uint32_t interest, Watcher& watcher) {
    epoll_event event{};
    event.events = interest;
    event.data.ptr = &watcher;
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, handle, &event) == 0;
}

bool Poller::change(int handle, std::uint32_t interest, Watcher& watcher) {
    epoll_event event{};
    event.events = interest;
    event.data.ptr = &watcher;
    return epoll_ctl(epoll_, EPOLL_CTL_MOD, handle, &event) == 0;
}

void Poller::remove(int handle, const Watcher& watcher) {
    (void)epoll_ctl(epoll_, EPOLL_CTL_DEL, handle, nullptr);
    for (int index = 0; index < takenCount_; ++index) {
        if (taken_[index].data.ptr == &watcher) taken_[index].data.ptr = nullptr;
    }
}

void Poller::wait(std::optional<Deadline> until) {
    const int count = epoll_wait(epoll_, taken_.data(), static_cast<int>(taken_.size()), millisecondsUntil(until));
    // Zero means the time ran out, a negative count an error such as EINTR; no watcher runs in
    // either case.
    if (count <= 0) return;
    takenCount_ = count;
    for (int index = 0; index < takenCount_; ++index) {
        if (auto* watcher = static_cast<Watcher*>(taken_[index].data.ptr)) watcher->ready(taken_[index].events);
    }
    // Outside the loop the batch counts as empty, so remove() has nothing to scan.
    takenCount_ = 0;
}

}  // namespace net
