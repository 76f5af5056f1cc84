/*
 * Parks connections between reads in a deque ordered from longest idle to newest, each reporting
 * to the pool until take() hands it out.
 */
#include "platform/net/connection_pool.h"

#include <algorithm>

namespace net {

std::unique_ptr<Connection> ConnectionPool::take(const boost::asio::ip::tcp::endpoint& endpoint) {
    const auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                                    [&](const auto& connection) { return connection->endpoint() == endpoint; });
    if (found == idle_.rend()) return nullptr;
    std::unique_ptr<Connection> connection = std::move(*found);
    // A reverse iterator's base() lies one element further on: with A, B, C kept and B found,
    // next(found).base() points at B itself.
    idle_.erase(std::next(found).base());
    return connection;
}

void ConnectionPool::keep(std::unique_ptr<Connection> connection) {
    if (capacity_ == 0) return;
    if (idle_.size() == capacity_) idle_.pop_front();
    connection->listen(*this);
    connection->watchFor(EPOLLIN);
    idle_.push_back(std::move(connection));
}

void ConnectionPool::ready(Connection& connection, std::uint32_t) {
    const auto found =
        std::find_if(idle_.begin(), idle_.end(), [&](const auto& kept) { return kept.get() == &connection; });
    // This destroys the connection whose own ready() is still running, which is why that method
    // touches nothing after calling its listener.
    if (found != idle_.end()) idle_.erase(found);
}

}  // namespace net
