#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>

#include "platform/net/poller.h"

namespace net {

// One TCP connection to the endpoint it was opened for, registered with its
// thread's poller from opening to closing. Its readiness goes to whoever
// holds it now, a transfer or the pool, so that handing it over costs no
// system call.
class Connection final : public Poller::Watcher {
public:
    class Listener {
    public:
        // The listener may close the connection.
        virtual void ready(Connection& connection, std::uint32_t events) = 0;

    protected:
        ~Listener() = default;
    };

    // A non-blocking connection registered with the poller, connected or
    // connecting (ready to write once that ends); nullptr with the errno of
    // the failure otherwise.
    static std::unique_ptr<Connection> open(Poller& poller, const boost::asio::ip::tcp::endpoint& endpoint,
                                            int& failure);

    // Takes a socket of its own, connected or still connecting.
    Connection(Poller& poller, boost::asio::ip::tcp::endpoint endpoint, int handle, bool connecting = false);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connecting() const { return connecting_; }
    int handle() const { return handle_; }
    const boost::asio::ip::tcp::endpoint& endpoint() const { return endpoint_; }

    void listen(Listener& listener) { listener_ = &listener; }
    // Readable or writable; asked of the system only when it changes.
    void watchFor(std::uint32_t interest);
    // The error a connect ended with, 0 once it is connected.
    int finishConnecting();

    void ready(std::uint32_t events) override;

private:
    Poller& poller_;
    boost::asio::ip::tcp::endpoint endpoint_;
    int handle_;
    bool connecting_;
    std::uint32_t interest_;
    bool registered_;
    Listener* listener_ = nullptr;
};

}  // namespace net
