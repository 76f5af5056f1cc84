#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/answer_reader.h"
#include "platform/net/connection_pool.h"
#include "platform/net/deadline.h"
#include "platform/net/deadline_watch.h"
#include "platform/net/task_result.h"
#include "platform/net/url_request.h"

namespace net {

// One request from its start to its completion, under one deadline over
// connecting, sending and receiving, a read's one resend and its redirects
// included. Session thread only.
class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    // The deadline was set when the request was handed to the session, so
    // time spent waiting for a place in its lane counts. leaveLane runs when
    // the transfer ends, just before its completion.
    Transfer(boost::asio::io_context& context, ConnectionPool& pool, DeadlineWatch& deadlines, URLRequest request,
             Deadline deadline, Completion completion, std::function<void()> leaveLane);

    void start();

private:
    bool prepareHop();
    void sendOnConnection();
    void connectFresh();
    bool watchReadingOnly();
    void send();
    void receive();
    void received(const boost::system::error_code& error, std::size_t length);
    void connectionEnded();
    void answered();
    void redirect(std::string_view location);
    void releaseConnection();
    void fail(URLErrorCode code, std::string description);
    void finish(TaskResult result);

    boost::asio::io_context& context_;
    ConnectionPool& pool_;
    DeadlineWatch& deadlines_;
    URLRequest request_;
    Completion completion_;
    std::function<void()> leaveLane_;
    const bool isRead_;

    const Deadline deadline_;
    DeadlineWatch::Entry watchedDeadline_;
    URL url_;
    boost::asio::ip::tcp::endpoint endpoint_;
    std::string message_;
    std::optional<AnswerReader> reader_;
    std::unique_ptr<Connection> connection_;
    bool reused_ = false;
    bool resent_ = false;
    int hops_ = 0;
    bool finished_ = false;
    // Not cleared: only what a read has just filled is looked at.
    std::array<char, 16 * 1024> buffer_;
};

}  // namespace net
