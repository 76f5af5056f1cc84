#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/net/connection.h"

namespace net {

// Idle connections that a read left clean, for later reads to the same
// endpoint. A kept connection that the peer closes, or that receives a byte
// nobody asked for, is dropped when its idle wait ends, and is looked at once
// more when it is taken, since that wait may not have been told yet. Session
// thread only.
class ConnectionPool {
public:
    explicit ConnectionPool(std::size_t capacity) : capacity_(capacity) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The most recently kept idle connection to the endpoint on which nothing
    // has arrived since, if any.
    std::unique_ptr<Connection> take(const boost::asio::ip::tcp::endpoint& endpoint);
    // Beyond the capacity, the connection idle longest is closed.
    void keep(std::unique_ptr<Connection> connection);
    void clear() { idle_.clear(); }

private:
    struct Entry {
        std::uint64_t id;
        std::unique_ptr<Connection> connection;
    };

    void drop(std::uint64_t id);

    std::size_t capacity_;
    std::uint64_t nextId_ = 0;
    std::deque<Entry> idle_;
};

}  // namespace net
