#include "platform/net/deadline_watch.h"

namespace net {

DeadlineWatch::Entry DeadlineWatch::watch(Deadline at, std::function<void()> onExpiry) {
    const Entry::Key key{at, nextId_++};
    entries_.emplace(key, std::move(onExpiry));
    return Entry(*this, key);
}

std::optional<Deadline> DeadlineWatch::earliest() const {
    if (entries_.empty()) return std::nullopt;
    return entries_.begin()->first.first;
}

void DeadlineWatch::expire(Deadline now) {
    while (!entries_.empty() && entries_.begin()->first.first <= now) {
        // Out of the map before it runs: its entry's later reset finds nothing to erase.
        std::function<void()> onExpiry = std::move(entries_.begin()->second);
        entries_.erase(entries_.begin());
        onExpiry();
    }
}

}  // namespace net
