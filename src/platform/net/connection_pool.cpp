#include "platform/net/connection_pool.h"

#include <algorithm>

namespace net {

std::unique_ptr<Connection> ConnectionPool::take(const boost::asio::ip::tcp::endpoint& endpoint) {
    const auto found = std::find_if(idle_.rbegin(), idle_.rend(),
                                    [&](const Entry& entry) { return entry.connection->endpoint == endpoint; });
    if (found == idle_.rend()) return nullptr;
    std::unique_ptr<Connection> connection = std::move(found->connection);
    idle_.erase(std::next(found).base());
    boost::system::error_code ignored;
    connection->socket.cancel(ignored);
    return connection;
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
