#include "platform/net/transfer.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/write.hpp>
#include <unistd.h>

#include "platform/net/redirect.h"
#include "platform/net/request_message.h"

namespace net {

Transfer::Transfer(boost::asio::io_context& context, ConnectionPool& pool, DeadlineWatch& deadlines, URLRequest request,
                   Deadline deadline, Completion completion, std::function<void()> leaveLane)
    : context_(context),
      pool_(pool),
      deadlines_(deadlines),
      request_(std::move(request)),
      completion_(std::move(completion)),
      leaveLane_(std::move(leaveLane)),
      isRead_(request_.isReadMethod()),
      deadline_(deadline),
      url_(request_.url) {}

void Transfer::start() {
    // Weak: a transfer lives by the operation it waits on; one the session drops unfinished has no deadline.
    watchedDeadline_ = deadlines_.watch(deadline_, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->fail(URLErrorCode::timedOut, "the request timed out");
    });
    if (prepareHop()) sendOnConnection();
}

bool Transfer::prepareHop() {
    if (url_.scheme() != "http") {
        fail(URLErrorCode::unsupportedURL, "only plain HTTP is spoken");
        return false;
    }
    boost::system::error_code error;
    // A literal address only: nothing is ever looked up.
    const auto address = boost::asio::ip::make_address(url_.host(), error);
    if (error) {
        fail(URLErrorCode::unsupportedURL, "the host is not a literal address");
        return false;
    }
    endpoint_ = boost::asio::ip::tcp::endpoint(address, url_.port());
    auto message = requestMessage(request_, url_);
    if (!message) {
        fail(URLErrorCode::invalidRequest, "the method or a header field is malformed");
        return false;
    }
    message_ = std::move(*message);
    reader_.emplace(request_.httpMethod == "HEAD");
    return true;
}

void Transfer::sendOnConnection() {
    if (isRead_) connection_ = pool_.take(endpoint_);
    reused_ = connection_ != nullptr;
    if (!connection_) {
        connectFresh();
        return;
    }
    send();
}

void Transfer::connectFresh() {
    reused_ = false;
    connection_ = std::make_unique<Connection>(context_, endpoint_);
    connection_->socket.async_connect(endpoint_, [self = shared_from_this()](const boost::system::error_code& error) {
        if (self->finished_) return;
        if (error) {
            self->fail(URLErrorCode::cannotConnect, error.message());
            return;
        }
        if (!self->watchReadingOnly()) {
            self->fail(URLErrorCode::cannotConnect, "the connected socket could not be kept");
            return;
        }
        boost::system::error_code ignored;
        self->connection_->socket.set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        self->send();
    });
}

// Connecting leaves the socket watched for room to write, and every
// acknowledgement of a request would then wake the session on its own. The
// socket is watched for reading only; a write that does not go out at once
// asks for room again.
bool Transfer::watchReadingOnly() {
    boost::system::error_code error;
    const int handle = connection_->socket.release(error);
    if (error) return false;
    connection_->socket.assign(endpoint_.protocol(), handle, error);
    if (!error) return true;
    ::close(handle);
    return false;
}

void Transfer::send() {
    boost::asio::async_write(connection_->socket, boost::asio::buffer(message_),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                 if (self->finished_) return;
                                 if (error) {
                                     self->connectionEnded();
                                     return;
                                 }
                                 self->receive();
                             });
}

void Transfer::receive() {
    connection_->socket.async_read_some(boost::asio::buffer(buffer_),
                                        [self = shared_from_this()](const boost::system::error_code& error,
                                                                    std::size_t length) {
                                            if (!self->finished_) self->received(error, length);
                                        });
}

void Transfer::received(const boost::system::error_code& error, std::size_t length) {
    AnswerReader::Progress progress;
    if (error == boost::asio::error::eof && reader_->anyBytes()) {
        progress = reader_->takeEnd();
        if (progress == AnswerReader::Progress::malformed) {
            fail(URLErrorCode::connectionLost, "the connection ended before the whole answer");
            return;
        }
    } else if (error) {
        connectionEnded();
        return;
    } else {
        progress = reader_->take(std::string_view(buffer_.data(), length));
    }
    switch (progress) {
    case AnswerReader::Progress::needMore: receive(); return;
    case AnswerReader::Progress::complete: answered(); return;
    case AnswerReader::Progress::tooLarge:
        fail(URLErrorCode::answerTooLarge, "the answer is larger than any the session takes");
        return;
    case AnswerReader::Progress::malformed: fail(URLErrorCode::badServerResponse, "the answer is not HTTP"); return;
    }
}

void Transfer::connectionEnded() {
    // A kept connection may have died while idle: the read never reached a
    // service that could answer it, so it goes once more on a fresh one.
    // A command is never sent twice, whatever the connection did.
    if (isRead_ && reused_ && !resent_ && !reader_->anyBytes()) {
        resent_ = true;
        connection_.reset();
        reader_.emplace(request_.httpMethod == "HEAD");
        connectFresh();
        return;
    }
    fail(URLErrorCode::connectionLost, "the connection ended before the whole answer");
}

void Transfer::answered() {
    const long status = *reader_->status();
    if (isRead_ && isRedirectStatus(status)) {
        if (const auto location = reader_->field("Location")) {
            redirect(*location);
            return;
        }
    }
    std::string body = reader_->takeBody();
    releaseConnection();
    finish(TaskResult{std::move(body), HTTPResponse{status}, std::nullopt});
}

void Transfer::redirect(std::string_view location) {
    if (hops_ == maximumRedirects) {
        fail(URLErrorCode::tooManyRedirects, "too many redirects");
        return;
    }
    auto target = redirectWithinOrigin(request_.url, url_, location);
    if (!target) {
        fail(URLErrorCode::redirectElsewhere, "a redirect away from the service's own address");
        return;
    }
    releaseConnection();
    ++hops_;
    resent_ = false;
    url_ = std::move(*target);
    if (prepareHop()) sendOnConnection();
}

void Transfer::releaseConnection() {
    if (connection_ && isRead_ && reader_->leavesConnectionReusable()) pool_.keep(std::move(connection_));
    connection_.reset();
}

void Transfer::fail(URLErrorCode code, std::string description) {
    if (finished_) return;
    std::optional<HTTPResponse> response;
    if (reader_) {
        if (const auto status = reader_->status()) response = HTTPResponse{*status};
    }
    connection_.reset();
    finish(TaskResult{std::nullopt, response, URLError{code, std::move(description)}});
}

void Transfer::finish(TaskResult result) {
    finished_ = true;
    watchedDeadline_.reset();
    Completion completion = std::move(completion_);
    leaveLane_();
    completion(std::move(result));
}

}  // namespace net
