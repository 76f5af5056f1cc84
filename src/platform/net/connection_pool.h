#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "platform/net/connection.h"

namespace net {

// Idle connections that a read left clean, for later reads to the same
// endpoint. One that the peer closes or resets, or that receives a byte
// nobody asked for, is of no use any more: it is closed as soon as its
// thread's poller reports it, which the session lets happen before any task
// takes a connection. Session thread only.
class ConnectionPool final : public Connection::Listener {
public:
    explicit ConnectionPool(std::size_t capacity) : capacity_(capacity) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The most recently kept idle connection to the endpoint, if any.
    std::unique_ptr<Connection> take(const boost::asio::ip::tcp::endpoint& endpoint);
    // Beyond the capacity, the connection idle longest is closed.
    void keep(std::unique_ptr<Connection> connection);
    void clear() { idle_.clear(); }

    void ready(Connection& connection, std::uint32_t events) override;

private:
    std::size_t capacity_;
    std::deque<std::unique_ptr<Connection>> idle_;
};

}  // namespace net
