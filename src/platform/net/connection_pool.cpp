#include "platform/net/connection_pool.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace net {

namespace {

// No bytes waiting, no end of stream, no error: the peer has neither spoken
// out of turn nor gone, whether or not the idle wait has been told yet.
bool nothingArrived(Connection& connection) {
    char byte = 0;
    const ssize_t peeked = ::recv(connection.socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

std::unique_ptr<Connection> ConnectionPool::take(const boost::asio::ip::tcp::endpoint& endpoint) {
    while (true) {
        const auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                                        [&](const Entry& entry) { return entry.connection->endpoint == endpoint; });
        if (found == idle_.rend()) return nullptr;
        std::unique_ptr<Connection> connection = std::move(found->connection);
        idle_.erase(std::next(found).base());
        boost::system::error_code ignored;
        connection->socket.cancel(ignored);
        if (nothingArrived(*connection)) return connection;
    }
}

void ConnectionPool::keep(std::unique_ptr<Connection> connection) {
    if (capacity_ == 0) return;
    if (idle_.size() == capacity_) idle_.pop_front();
    const std::uint64_t id = nextId_++;
    // Readable while idle means closed, reset or talking out of turn: of no
    // use to the next read. The id, not the connection, tells whether it is
    // still here when the wait ends.
    connection->socket.async_wait(boost::asio::ip::tcp::socket::wait_read,
                                  [this, id](const boost::system::error_code& error) {
                                      if (error != boost::asio::error::operation_aborted) drop(id);
                                  });
    idle_.push_back(Entry{id, std::move(connection)});
}

void ConnectionPool::drop(std::uint64_t id) {
    const auto found = std::find_if(idle_.begin(), idle_.end(), [&](const Entry& entry) { return entry.id == id; });
    if (found != idle_.end()) idle_.erase(found);
}

}  // namespace net
