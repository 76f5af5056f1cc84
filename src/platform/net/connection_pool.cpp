#include "platform/net/connection_pool.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace net {

namespace {

// No bytes waiting, no end of stream, no error: the peer has neither spoken
// out of turn nor gone.
bool nothingArrived(Connection& connection) {
    char byte = 0;
    const ssize_t peeked = ::recv(connection.socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

std::unique_ptr<Connection> ConnectionPool::take(const boost::asio::ip::tcp::endpoint& endpoint) {
    while (true) {
        const auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                                        [&](const auto& connection) { return connection->endpoint == endpoint; });
        if (found == idle_.rend()) return nullptr;
        std::unique_ptr<Connection> connection = std::move(*found);
        idle_.erase(std::next(found).base());
        if (nothingArrived(*connection)) return connection;
    }
}

void ConnectionPool::keep(std::unique_ptr<Connection> connection) {
    if (capacity_ == 0) return;
    if (idle_.size() == capacity_) idle_.pop_front();
    idle_.push_back(std::move(connection));
}

}  // namespace net
