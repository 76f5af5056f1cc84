#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/net/answer_reader.h"
#include "platform/net/connection_pool.h"
#include "platform/net/deadline.h"
#include "platform/net/deadline_watch.h"
#include "platform/net/poller.h"
#include "platform/net/task_result.h"
#include "platform/net/url_request.h"

namespace net {

// What the transfers of one session share, on its thread.
struct TransferSurroundings {
    Poller& poller;
    ConnectionPool& pool;
    DeadlineWatch& deadlines;
    // Whatever a read fills is parsed at once, before another read.
    std::span<char> receiveBuffer;
};

// One request from its start to its completion, under one deadline over
// connecting, sending and receiving, a read's one resend and its redirects
// included. Session thread only; its owner keeps it until it has ended.
class Transfer final : public Connection::Listener {
public:
    // The deadline was set when the request was handed to the session, so
    // time spent waiting for a place in its lane counts. ended runs once,
    // just after the completion; the transfer may be destroyed from then on,
    // but not from inside ended.
    Transfer(const TransferSurroundings& surroundings, URLRequest request, Deadline deadline, Completion completion,
             std::function<void()> ended);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    void start();

    void ready(Connection& connection, std::uint32_t events) override;

private:
    enum class Phase { connecting, sending, receiving };

    bool prepareHop();
    void sendOnConnection();
    void connectFresh();
    void send();
    void receive();
    void received(bool peerClosed, std::size_t length);
    void connectionEnded();
    void answered();
    void redirect(std::string_view location);
    void releaseConnection();
    void fail(URLErrorCode code, std::string description);
    void finish(TaskResult result);

    const TransferSurroundings& surroundings_;
    URLRequest request_;
    Completion completion_;
    std::function<void()> ended_;
    const bool isRead_;

    const Deadline deadline_;
    DeadlineWatch::Entry watchedDeadline_;
    URL url_;
    boost::asio::ip::tcp::endpoint endpoint_;
    std::string message_;
    std::size_t sent_ = 0;
    std::optional<AnswerReader> reader_;
    std::unique_ptr<Connection> connection_;
    Phase phase_ = Phase::connecting;
    bool reused_ = false;
    bool resent_ = false;
    int hops_ = 0;
    bool finished_ = false;
};

}  // namespace net
