#include "platform/net/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace net {

std::unique_ptr<Connection> Connection::open(Poller& poller, const boost::asio::ip::tcp::endpoint& endpoint,
                                             int& failure) {
    const int handle = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        failure = errno;
        return nullptr;
    }
    // A request goes out in one write and its answer is awaited: nothing to gather.
    const int on = 1;
    (void)::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const bool connected = ::connect(handle, endpoint.data(), static_cast<socklen_t>(endpoint.size())) == 0;
    if (!connected && errno != EINPROGRESS) {
        failure = errno;
        ::close(handle);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>(poller, endpoint, handle, !connected);
    // Its registration is the constructor's last call, so errno is still the poller's.
    if (!connection->registered_) {
        failure = errno;
        return nullptr;
    }
    return connection;
}

Connection::Connection(Poller& poller, boost::asio::ip::tcp::endpoint endpoint, int handle, bool connecting)
    : poller_(poller),
      endpoint_(std::move(endpoint)),
      handle_(handle),
      connecting_(connecting),
      interest_(connecting ? EPOLLOUT : EPOLLIN),
      registered_(poller_.add(handle_, interest_, *this)) {}

Connection::~Connection() {
    if (registered_) poller_.remove(handle_, *this);
    ::close(handle_);
}

void Connection::watchFor(std::uint32_t interest) {
    if (interest == interest_ || !registered_) return;
    if (poller_.change(handle_, interest, *this)) interest_ = interest;
}

int Connection::finishConnecting() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) connecting_ = false;
    return error;
}

void Connection::ready(std::uint32_t events) {
    if (!listener_) {
        // Level-triggered, a readiness nobody takes would come back at once.
        poller_.remove(handle_, *this);
        registered_ = false;
        return;
    }
    // Nothing after this: the listener may close the connection.
    listener_->ready(*this, events);
}

}  // namespace net
