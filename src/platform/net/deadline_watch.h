#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "platform/net/deadline.h"

namespace net {

// The deadlines of one thread's work, kept in order, so that the thread
// sleeps until the earliest one and no longer. A deadline dropped before it
// passes leaves nothing armed behind, and so wakes nobody. Session thread
// only.
class DeadlineWatch {
public:
    // A deadline being watched; dropping it, or ending it, stops the watch.
    class Entry {
    public:
        Entry() = default;
        Entry(Entry&& other) noexcept : watch_(std::exchange(other.watch_, nullptr)), key_(std::move(other.key_)) {}
        Entry& operator=(Entry&& other) noexcept {
            if (this != &other) {
                reset();
                watch_ = std::exchange(other.watch_, nullptr);
                key_ = other.key_;
            }
            return *this;
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() { reset(); }

        void reset() {
            if (watch_) watch_->entries_.erase(key_);
            watch_ = nullptr;
        }

    private:
        friend class DeadlineWatch;
        using Key = std::pair<Deadline, std::uint64_t>;
        Entry(DeadlineWatch& watch, Key key) : watch_(&watch), key_(key) {}

        DeadlineWatch* watch_ = nullptr;
        Key key_{};
    };

    DeadlineWatch() = default;
    DeadlineWatch(const DeadlineWatch&) = delete;
    DeadlineWatch& operator=(const DeadlineWatch&) = delete;

    // onExpiry runs once, from expire(), when the deadline has passed and the
    // entry is still held.
    [[nodiscard]] Entry watch(Deadline at, std::function<void()> onExpiry);

    std::optional<Deadline> earliest() const;

    // Runs what is due by now, earliest first. What it runs may watch or drop
    // other deadlines.
    void expire(Deadline now);

private:
    std::map<Entry::Key, std::function<void()>> entries_;
    std::uint64_t nextId_ = 0;
};

}  // namespace net
