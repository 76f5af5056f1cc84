#pragma once

#include <cstddef>
#include <deque>
#include <memory>

#include "platform/net/connection.h"

namespace net {

// Idle connections that a read left clean, for later reads to the same
// endpoint. Nothing watches them while they idle, so an idle tray is not
// woken when a service closes one: each is looked at when it is taken, and
// one that the peer closed or reset, or that received a byte nobody asked
// for, is closed then instead of being handed out. Session thread only.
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
    std::size_t capacity_;
    std::deque<std::unique_ptr<Connection>> idle_;
};

}  // namespace net
