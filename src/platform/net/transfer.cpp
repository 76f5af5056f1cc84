/*
 * Carries one request from its first byte to its completion, as a state machine driven by the
 * poller. prepareHop() builds the message and a new reader, sendOnConnection() finds or opens a
 * connection, and ready() then continues by phase_: connecting, sending, receiving. A redirect
 * runs the same path again for the next URL, under the one deadline set in start(). Every outcome
 * ends in finish(), either from answered() or through fail().
 */
#include "platform/net/transfer.h"

#include <boost/asio/ip/address.hpp>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

#include "platform/net/redirect.h"
#include "platform/net/request_message.h"

namespace net {

Transfer::Transfer(const TransferSurroundings& surroundings, URLRequest request, Deadline deadline,
                   Completion completion, std::function<void()> ended)
    : surroundings_(surroundings),
      request_(std::move(request)),
      completion_(std::move(completion)),
      ended_(std::move(ended)),
      isRead_(request_.isReadMethod()),
      deadline_(deadline),
      url_(request_.url) {}

void Transfer::start() {
    // The entry goes with the transfer, so the watch never outlives it.
    watchedDeadline_ =
        surroundings_.deadlines.watch(deadline_, [this] { fail(URLErrorCode::timedOut, "the request timed out"); });
    // A request that fails here, for instance on its scheme, has its completion run before start()
    // returns.
    if (prepareHop()) sendOnConnection();
}

// False means fail() has already delivered the result, so the caller must do nothing more. It runs
// again for each redirect, since the target and the Host field depend on url_.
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
    // A new reader for each hop, so nothing of the redirect's answer mixes with the next one. It
    // must know of HEAD, whose answer may state a length yet has no body.
    reader_.emplace(request_.httpMethod == "HEAD");
    return true;
}

void Transfer::sendOnConnection() {
    // A pooled connection may turn out dead, and only a read may be sent again, so a command
    // starts on a fresh connection.
    if (isRead_) connection_ = surroundings_.pool.take(endpoint_);
    reused_ = connection_ != nullptr;
    if (!connection_) {
        connectFresh();
        return;
    }
    connection_->listen(*this);
    send();
}

void Transfer::connectFresh() {
    reused_ = false;
    // On a resend this closes the dead connection before another is opened.
    connection_.reset();
    int failure = 0;
    connection_ = Connection::open(surroundings_.poller, endpoint_, failure);
    if (!connection_) {
        fail(URLErrorCode::cannotConnect, std::system_category().message(failure));
        return;
    }
    connection_->listen(*this);
    // The connection was registered for EPOLLOUT, so ready() is called once the connect has ended,
    // well or badly.
    if (connection_->connecting()) {
        phase_ = Phase::connecting;
        return;
    }
    send();
}

void Transfer::ready(Connection&, std::uint32_t) {
    if (finished_) return;
    switch (phase_) {
    case Phase::connecting:
        if (const int failure = connection_->finishConnecting()) {
            fail(URLErrorCode::cannotConnect, std::system_category().message(failure));
            return;
        }
        send();
        return;
    case Phase::sending: send(); return;
    case Phase::receiving: receive(); return;
    }
}

// What does not go out at once waits for room; the answer is waited for
// only once the whole request is out, so the two never wake each other.
void Transfer::send() {
    // sent_ outlives the call, so a later readiness resumes where this one stopped: if 200 of 300
    // bytes went out before EAGAIN, the next call starts at offset 200.
    phase_ = Phase::sending;
    while (sent_ < message_.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error, where SIGPIPE would by
        // default end the process.
        const ssize_t written =
            ::send(connection_->handle(), message_.data() + sent_, message_.size() - sent_, MSG_NOSIGNAL);
        if (written >= 0) {
            sent_ += static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            connection_->watchFor(EPOLLOUT);
            return;
        }
        connectionEnded();
        return;
    }
    phase_ = Phase::receiving;
    // An answer that is already waiting is not missed: the poller is level-triggered and reports
    // it on the next wait.
    connection_->watchFor(EPOLLIN);
}

void Transfer::receive() {
    while (true) {
        const std::span<char> buffer = surroundings_.receiveBuffer;
        const ssize_t length = ::recv(connection_->handle(), buffer.data(), buffer.size(), 0);
        if (length < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            connectionEnded();
            return;
        }
        const bool full = static_cast<std::size_t>(length) == buffer.size();
        // This may finish the transfer, or move it to another connection through a redirect or a
        // resend, hence the checks that follow.
        received(length == 0, static_cast<std::size_t>(length));
        // A read that filled the buffer may have left more behind; otherwise
        // the next readiness says when there is more.
        if (finished_ || !full || phase_ != Phase::receiving || !connection_) return;
    }
}

void Transfer::received(bool peerClosed, std::size_t length) {
    AnswerReader::Progress progress;
    // A close can be the proper end of a body that has no stated length, so the reader decides. If
    // it calls the answer malformed at this point, the answer was cut short, which is reported as
    // a lost connection and not as a bad answer.
    if (peerClosed && reader_->anyBytes()) {
        progress = reader_->takeEnd();
        if (progress == AnswerReader::Progress::malformed) {
            fail(URLErrorCode::connectionLost, "the connection ended before the whole answer");
            return;
        }
    } else if (peerClosed) {
        connectionEnded();
        return;
    } else {
        progress = reader_->take(std::string_view(surroundings_.receiveBuffer.data(), length));
    }
    switch (progress) {
    case AnswerReader::Progress::needMore: return;
    case AnswerReader::Progress::complete: answered(); return;
    case AnswerReader::Progress::tooLarge:
        fail(URLErrorCode::answerTooLarge, "the answer is larger than any the session takes");
        return;
    case AnswerReader::Progress::malformed: fail(URLErrorCode::badServerResponse, "the answer is not HTTP"); return;
    }
}

// Resending needs all four conditions: a read, on a pooled connection, not yet resent in this hop,
// with no byte of an answer seen. If the fresh connection is lost as well, reused_ is false and
// the transfer fails.
void Transfer::connectionEnded() {
    // A kept connection may have died while idle: the read never reached a
    // service that could answer it, so it goes once more on a fresh one.
    // A command is never sent twice, whatever the connection did.
    if (isRead_ && reused_ && !resent_ && !reader_->anyBytes()) {
        resent_ = true;
        sent_ = 0;
        reader_.emplace(request_.httpMethod == "HEAD");
        connectFresh();
        return;
    }
    fail(URLErrorCode::connectionLost, "the connection ended before the whole answer");
}

void Transfer::answered() {
    const long status = *reader_->status();
    // A redirect status without a Location, or in answer to a command, is delivered like any other
    // answer.
    if (isRead_ && isRedirectStatus(status)) {
        if (const auto location = reader_->location()) {
            redirect(*location);
            return;
        }
    }
    std::string body = reader_->takeBody();
    // Released before the completion runs, so the connection is back in the pool, or closed, by
    // then.
    releaseConnection();
    finish(TaskResult{std::move(body), HTTPResponse{status}, std::nullopt});
}

void Transfer::redirect(std::string_view location) {
    // hops_ counts the redirects followed so far; at 5 the next one fails.
    if (hops_ == maximumRedirects) {
        fail(URLErrorCode::tooManyRedirects, "too many redirects");
        return;
    }
    // The origin is that of the first URL at every hop, so a chain cannot drift away step by step.
    // location is only a view, so it is used up here, before prepareHop() replaces the reader.
    auto target = redirectWithinOrigin(request_.url, url_, location);
    if (!target) {
        fail(URLErrorCode::redirectElsewhere, "a redirect away from the service's own address");
        return;
    }
    // The next hop has the same origin, so sendOnConnection() can take this very connection back
    // from the pool.
    releaseConnection();
    ++hops_;
    resent_ = false;
    sent_ = 0;
    url_ = std::move(*target);
    if (prepareHop()) sendOnConnection();
}

void Transfer::releaseConnection() {
    // Whatever is not kept is closed by the reset below: a command's connection, or one the answer
    // leaves unusable.
    if (connection_ && isRead_ && reader_->leavesConnectionReusable()) surroundings_.pool.keep(std::move(connection_));
    connection_.reset();
}

void Transfer::fail(URLErrorCode code, std::string description) {
    if (finished_) return;
    std::optional<HTTPResponse> response;
    if (reader_) {
        // A failure after the head still reports the status, so a refused redirect arrives with
        // both its own status and the error.
        if (const auto status = reader_->status()) response = HTTPResponse{*status};
    }
    // Closed and never pooled, since part of an answer may still be on its way.
    connection_.reset();
    finish(TaskResult{std::nullopt, response, URLError{code, std::move(description)}});
}

// finished_ is set first, so a fail() or ready() arriving from within the completion does nothing.
// The completion is moved to a local and what it captured is freed on return. ended_ must leave
// the transfer alive for now, as receive() still reads finished_ afterwards.
void Transfer::finish(TaskResult result) {
    finished_ = true;
    watchedDeadline_.reset();
    Completion completion = std::move(completion_);
    completion(std::move(result));
    ended_();
}

}  // namespace net
