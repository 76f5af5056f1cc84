#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "platform/net/deadline.h"
#include "platform/net/url_request.h"

namespace net {

struct LaneBound {
    std::size_t running;
    std::size_t waiting;
};

// Reads have a caller waiting on a short deadline, so one that cannot start
// at once is of no use. Commands wait their turn, in order, so that a burst
// of clicks is sent whole; a flood beyond what any person chooses is
// refused. A probe never waits behind either.
inline constexpr LaneBound boundOf(Lane kind) {
    switch (kind) {
    case Lane::read: return {8, 0};
    case Lane::command: return {8, 64};
    case Lane::probe: return {4, 16};
    }
    return {0, 0};
}

// Idle connections kept for later reads: enough for a status read and a
// probe at once, with room to spare.
inline constexpr std::size_t keptConnections = 4;

// One lane's tasks: at most its bound running, then at most its bound
// waiting, first come first started. A task has a deadline; one still
// waiting when it passes is of no use any more and leaves unstarted.
template <typename Task>
class TransferLane {
public:
    explicit TransferLane(LaneBound bound) : bound_(bound) {}

    enum class Admission { start, wait, refuse };

    // A task told to wait is kept until a running one ends; one told to
    // start, or refused, comes back to be started or told so.
    std::pair<Admission, std::optional<Task>> admit(Task task) {
        if (running_ < bound_.running) {
            ++running_;
            return {Admission::start, std::move(task)};
        }
        if (waiting_.size() >= bound_.waiting) return {Admission::refuse, std::move(task)};
        waiting_.push_back(std::move(task));
        return {Admission::wait, std::nullopt};
    }

    // A running task ended; the one to start in its place, if any.
    std::optional<Task> ended() {
        if (waiting_.empty()) {
            --running_;
            return std::nullopt;
        }
        Task next = std::move(waiting_.front());
        waiting_.pop_front();
        return next;
    }

    // The waiting tasks whose deadline is not after now, in their order.
    std::vector<Task> takeExpired(Deadline now) {
        std::vector<Task> expired;
        const auto kept = std::stable_partition(waiting_.begin(), waiting_.end(),
                                                [now](const Task& task) { return task.deadline > now; });
        std::move(kept, waiting_.end(), std::back_inserter(expired));
        waiting_.erase(kept, waiting_.end());
        return expired;
    }

    // The earliest deadline of a waiting task.
    std::optional<Deadline> nextExpiry() const {
        const auto earliest = std::min_element(waiting_.begin(), waiting_.end(),
                                               [](const Task& a, const Task& b) { return a.deadline < b.deadline; });
        if (earliest == waiting_.end()) return std::nullopt;
        return earliest->deadline;
    }

    void clear() { waiting_.clear(); }

private:
    LaneBound bound_;
    std::size_t running_ = 0;
    std::deque<Task> waiting_;
};

}  // namespace net
