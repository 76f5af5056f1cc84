/*
 * Plays an HTTP service on a loopback port whose answers the tests script, faults included. One
 * thread accepts connections and starts another for each; that one reads a request, picks its
 * reply, records the request and performs the reply, until the connection ends. Scripts, records
 * and the connection list are shared under mutex_, and changed_ wakes tests that wait for a
 * request or a disconnect. A byte in stopPipe_ ends the threads' polls, after which stop joins the
 * acceptor first and the connections second.
 */
#include "support/scripted_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace support {

namespace {

constexpr std::string_view headEnd = "\r\n\r\n";
constexpr auto byteInterval = std::chrono::milliseconds(2);

std::string reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Header names match without regard to case. The casts matter because tolower is undefined for
// negative char values.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// send may take only part of the bytes, so the rest is sent in further rounds. MSG_NOSIGNAL turns
// a client that has left into a false result instead of a SIGPIPE that would end the test process.
bool sendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Rounded up, as 0.4 ms cut to 0 would make poll return at once and its caller spin until the time
// had passed. The clamp keeps the value within int and turns a negative rest into 0, since poll
// takes a negative wait as endless.
int timeoutMilliseconds(Clock::duration limit) {
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    return static_cast<int>(std::clamp<long long>(milliseconds, 0, 1 << 30));
}

}  // namespace

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket never listens and is closed before the return, so connecting to the port is refused as
// long as nobody else takes it.
std::uint16_t unusedLoopbackPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot bind on 127.0.0.1");
    }
    ::close(probe);
    return ntohs(address.sin_port);
}

Reply Reply::answer(int status, std::string body, Headers headers) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

Reply Reply::json(std::string body, int status) {
    return answer(status, std::move(body), {{"Content-Type", "application/json"}});
}

Reply Reply::hang() {
    Reply reply;
    reply.kind = Kind::hang;
    return reply;
}

Reply Reply::close() {
    Reply reply;
    reply.kind = Kind::close;
    return reply;
}

Reply Reply::reset() {
    Reply reply;
    reply.kind = Kind::reset;
    return reply;
}

Reply Reply::redirect(int status, std::string location) {
    return answer(status, "", {{"Location", std::move(location)}});
}

// body holds the complete opening bytes, status line and headers included, as perform sends them
// unchanged before it repeats the second text.
Reply Reply::endless(std::string head, std::string repeated) {
    Reply reply;
    reply.kind = Kind::endless;
    reply.body = std::move(head);
    reply.repeated = std::move(repeated);
    return reply;
}

Reply Reply::raw(std::string bytes) {
    Reply reply;
    reply.kind = Kind::raw;
    reply.body = std::move(bytes);
    return reply;
}

// The modifiers work on temporaries only, so they chain onto a factory, as in
// Reply::json(text).after(wait), and move the reply along instead of copying it.
Reply Reply::after(Seconds wait) && {
    delay = wait;
    return std::move(*this);
}

Reply Reply::bytewise() && {
    oneByteAtATime = true;
    return std::move(*this);
}

Reply Reply::resetAfter(std::size_t bodyBytes) && {
    resetAfterBytes = bodyBytes;
    return std::move(*this);
}

Reply Reply::thenSilent() && {
    silentAfter = true;
    return std::move(*this);
}

// The first match wins when a header occurs more than once.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (sameName(field, name)) return value;
    }
    return std::nullopt;
}

ScriptedService::ScriptedService() : defaultReply_(Reply::answer(404, "")) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the listener and the stop pipe at once. Clients may
    // connect as soon as the constructor returns, because the socket already listens.
    acceptor_ = std::thread([this] { acceptConnections(); });
}

ScriptedService::~ScriptedService() {
    stop();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string ScriptedService::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void ScriptedService::script(std::string target, Reply reply) {
    std::lock_guard lock(mutex_);
    // Scripting a target again replaces its earlier reply; requests that already picked theirs
    // keep their copy.
    scripts_.insert_or_assign(std::move(target), std::move(reply));
}

void ScriptedService::scriptDefault(Reply reply) {
    std::lock_guard lock(mutex_);
    defaultReply_ = std::move(reply);
}

// A reply for one request only: replyFor takes it before the target's standing script and removes
// it.
void ScriptedService::scriptNext(std::string target, Reply reply) {
    std::lock_guard lock(mutex_);
    nextReplies_.emplace(std::move(target), std::move(reply));
}

std::optional<RecordedRequest> ScriptedService::waitForRequest(std::string_view target, std::size_t index,
                                                               Seconds limit) {
    std::unique_lock lock(mutex_);
    // index counts from 0 among the requests for this target alone. The predicate is checked
    // before the first wait, so a request that came earlier is found at once.
    changed_.wait_for(lock, limit, [&] { return findLocked(target, index) != nullptr; });
    const RecordedRequest* found = findLocked(target, index);
    // Returned as a copy made under the lock, since records_ may move its elements when another
    // request is added.
    return found ? std::optional(*found) : std::nullopt;
}

// A time is set only for requests that were held, by hang or by a raw reply that falls silent; for
// others this waits out the limit and returns nothing.
std::optional<Clock::time_point> ScriptedService::waitForDisconnect(std::string_view target, std::size_t index,
                                                                    Seconds limit) {
    std::unique_lock lock(mutex_);
    auto disconnected = [&]() -> std::optional<Clock::time_point> {
        const RecordedRequest* found = findLocked(target, index);
        return found ? found->clientDisconnected : std::nullopt;
    };
    changed_.wait_for(lock, limit, [&] { return disconnected().has_value(); });
    return disconnected();
}

std::vector<RecordedRequest> ScriptedService::requests() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::size_t ScriptedService::connectionsAccepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

void ScriptedService::closeIdleAfter(Seconds limit) {
    std::lock_guard lock(mutex_);
    // Applies to the wait between two requests on one connection, not to the first request. A
    // limit of zero closes right after the answer.
    idleLimit_ = limit;
}

void ScriptedService::stop() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call harmless, as when a test stops the service itself and the destructor
        // calls stop again.
        if (stopped_) return;
        stopped_ = true;
    }
    // Never read, so every poll on it wakes from now on.
    const char byte = 's';
    (void)!::write(stopPipe_[1], &byte, 1);
    // Joined before the connections are collected, so that none can be added afterwards. The mutex
    // is free here, because the acceptor may need it to finish.
    acceptor_.join();
    // A stopped service refuses connections instead of leaving them in the backlog.
    ::close(listener_);
    listener_ = -1;
    std::vector<ConnectionThread> connections;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined outside it, since a connection thread may still need
        // the mutex to record a request or a disconnect.
        connections.swap(connections_);
    }
    for (auto& connection : connections) connection.thread.join();
}

// Keeps a service that sees thousands of connections from holding a thread for each.
void ScriptedService::joinFinishedConnections() {
    std::vector<ConnectionThread> finished;
    {
        std::lock_guard lock(mutex_);
        // Threads still at work move to the front and stay; those from split on have set their
        // flag and are about to return, so joining them below takes hardly any time.
        const auto split = std::partition(connections_.begin(), connections_.end(),
                                          [](const ConnectionThread& connection) { return !*connection.done; });
        std::move(split, connections_.end(), std::back_inserter(finished));
        connections_.erase(split, connections_.end());
    }
    for (auto& connection : finished) connection.thread.join();
}

void ScriptedService::acceptConnections() {
    while (true) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listener, so a stopping service accepts no further connection even
        // when one is waiting.
        if (waits[1].revents != 0) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Must come before the lock below, as it takes the same mutex.
        joinFinishedConnections();
        std::lock_guard lock(mutex_);
        // Shared between the thread and its list entry, because entries change place in the vector
        // while the thread still has to reach its flag.
        auto done = std::make_shared<std::atomic<bool>>(false);
        const std::size_t ordinal = accepted_++;
        connections_.push_back({std::thread([this, connection, ordinal, done] {
                                    serve(connection, ordinal);
                                    *done = true;
                                }),
                                done});
    }
}

// buffer outlives each request: bytes of a next request that arrived with the current one stay in
// it and are parsed in the next round.
void ScriptedService::serve(int connection, std::size_t ordinal) {
    std::string buffer;
    for (std::size_t onConnection = 0;; ++onConnection) {
        auto request = readRequest(connection, buffer, onConnection > 0);
        if (!request) break;
        request->connection = ordinal;
        request->onConnection = onConnection;
        const Reply reply = replyFor(request->target);
        // Recorded before the reply is performed, so waitForRequest sees a request at once even if
        // its reply is delayed or hangs.
        const std::size_t index = record(std::move(*request));
        if (!perform(connection, reply, index)) break;
    }
    ::close(connection);
}

void ScriptedService::holdUntilClientLeaves(int connection, std::size_t recordIndex) {
    char chunk[4096];
    bool stopped = false;
    // Whatever the client still sends is read and thrown away; only an end of file or an error
    // from recv counts as leaving.
    while (waitReadable(connection, stopped)) {
        if (::recv(connection, chunk, sizeof chunk, 0) <= 0) break;
    }
    // The service's own stop is not a disconnect by the client, so no time is recorded for it.
    if (stopped) return;
    {
        std::lock_guard lock(mutex_);
        records_[recordIndex].clientDisconnected = Clock::now();
    }
    changed_.notify_all();
}

bool ScriptedService::sendUnlessStopped(int connection, std::string_view bytes) const {
    while (!bytes.empty()) {
        // Waits for room to send and for the stop together, since a client that stops reading
        // would otherwise hold the thread, and with it the join in stop.
        pollfd waits[2] = {{connection, POLLOUT, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (waits[1].revents != 0 || (waits[0].revents & (POLLERR | POLLHUP)) != 0) return false;
        // MSG_DONTWAIT because a writable socket may have room for only part of the bytes, and a
        // blocking send would wait for the rest without seeing the stop.
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool ScriptedService::waitReadable(int connection, bool& stopped, std::optional<Seconds> limit) const {
    pollfd waits[2] = {{connection, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    const int wait = limit ? timeoutMilliseconds(std::chrono::duration_cast<Clock::duration>(*limit)) : -1;
    int ready;
    do {
        ready = ::poll(waits, 2, wait);
    } while (ready < 0 && errno == EINTR);
    // A stop outranks data that is waiting, and a failed poll counts as a stop. When both this and
    // the result are false, the limit ran out.
    stopped = ready < 0 || waits[1].revents != 0;
    // Hang-ups and errors count as readable too; the recv that follows then reports them.
    return !stopped && waits[0].revents != 0;
}

bool ScriptedService::sleepUnlessStopped(Seconds wait) const {
    pollfd stopWait{stopPipe_[0], POLLIN, 0};
    // A fixed end time, so that a poll interrupted by a signal goes on with what is left instead
    // of the full wait.
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
    while (true) {
        const auto left = until - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        const int ready = ::poll(&stopWait, 1, timeoutMilliseconds(left));
        if (ready > 0) return false;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Returns nothing when the connection should end: the client left, the service stopped, the idle
// limit ran out, or the request line lacks its two spaces.
std::optional<RecordedRequest> ScriptedService::readRequest(int connection, std::string& buffer, bool idle) {
    std::optional<Seconds> idleLimit;
    // Bytes already in the buffer belong to a request that has begun, so the connection is not
    // idle then.
    if (idle && buffer.empty()) {
        std::lock_guard lock(mutex_);
        idleLimit = idleLimit_;
    }
    // No idle time at all: closed right after the answer, whatever came since.
    if (idleLimit && idleLimit->count() <= 0) return std::nullopt;
    auto readMore = [&] {
        bool stopped = false;
        const bool readable = waitReadable(connection, stopped, idleLimit);
        // The limit covers only the wait for the first bytes; once a request has begun, its
        // remaining reads wait without one.
        idleLimit.reset();
        if (!readable) return false;
        char chunk[4096];
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    };

    std::size_t headLength;
    while ((headLength = buffer.find(headEnd)) == std::string::npos) {
        if (!readMore()) return std::nullopt;
    }
    headLength += headEnd.size();

    RecordedRequest request;
    const std::string_view head(buffer.data(), headLength - headEnd.size());
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::size_t methodEnd = requestLine.find(' ');
    // In "GET /health HTTP/1.1" the spaces are at 3 and 11, so the target is the 11 - 3 - 1 = 7
    // characters from 4 on.
    const std::size_t targetEnd = requestLine.find(' ', methodEnd == std::string_view::npos ? 0 : methodEnd + 1);
    if (methodEnd == std::string_view::npos || targetEnd == std::string_view::npos) return std::nullopt;
    request.method = std::string(requestLine.substr(0, methodEnd));
    request.target = std::string(requestLine.substr(methodEnd + 1, targetEnd - methodEnd - 1));

    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Copied into strings, because line points into buffer and reading the body below may move
        // its storage.
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
    }

    std::size_t bodyLength = 0;
    if (const auto length = request.header("Content-Length")) {
        // A value that is no number, or too large a one, leaves the length at 0, and the request
        // is taken as having no body.
        std::from_chars(length->data(), length->data() + length->size(), bodyLength);
    }
    while (buffer.size() < headLength + bodyLength) {
        if (!readMore()) return std::nullopt;
    }
    request.raw = buffer.substr(0, headLength + bodyLength);
    request.body = buffer.substr(headLength, bodyLength);
    // What follows this request stays as the start of the next one.
    buffer.erase(0, headLength + bodyLength);
    request.received = Clock::now();
    return request;
}

// Carries out the reply and returns true when the connection can take another request; on false,
// serve closes it.
bool ScriptedService::perform(int connection, const Reply& reply, std::size_t recordIndex) {
    if (!sleepUnlessStopped(reply.delay)) return false;
    switch (reply.kind) {
    case Reply::Kind::close: return false;
    case Reply::Kind::reset: {
        // Lingering for zero seconds makes the close in serve send a reset and drop unsent data,
        // where a plain close would end the connection in order.
        const linger abortive{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        return false;
    }
    case Reply::Kind::hang: holdUntilClientLeaves(connection, recordIndex); return false;
    case Reply::Kind::raw:
        if (sendAll(connection, reply.body) && reply.silentAfter) holdUntilClientLeaves(connection, recordIndex);
        return false;
    case Reply::Kind::endless:
        if (!sendAll(connection, reply.body)) return false;
        while (sendUnlessStopped(connection, reply.repeated)) {
        }
        return false;
    case Reply::Kind::answer: break;
    }

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [field, value] : reply.headers) {
        head.append(field).append(": ").append(value).append("\r\n");
        hasLength = hasLength || sameName(field, "Content-Length");
    }
    // A scripted Content-Length is left as it is, so a test can announce a length that differs
    // from the body.
    if (!hasLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    const bool closes = std::any_of(reply.headers.begin(), reply.headers.end(), [](const auto& header) {
        return sameName(header.first, "Connection") && sameName(header.second, "close");
    });
    head += "\r\n";
    if (!sendAll(connection, head)) return false;
    if (reply.resetAfterBytes) {
        // The head has announced the full body: with 10 bytes and a reset after 4, the client is
        // promised 10 and gets at most 4. A count beyond the body sends all of it.
        sendAll(connection, std::string_view(reply.body).substr(0, *reply.resetAfterBytes));
        const linger abortive{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        return false;
    }
    if (!reply.oneByteAtATime) return sendAll(connection, reply.body) && !closes;
    for (const char byte : reply.body) {
        // Only the body is slowed, the head went out whole. With 2 ms after each byte, 100 bytes
        // take at least 200 ms.
        if (!sendAll(connection, std::string_view(&byte, 1)) || !sleepUnlessStopped(byteInterval)) return false;
    }
    return !closes;
}

// Returns a copy, so perform can run without the lock while tests change the scripts.
Reply ScriptedService::replyFor(const std::string& target) {
    std::lock_guard lock(mutex_);
    if (const auto next = nextReplies_.lower_bound(target); next != nextReplies_.end() && next->first == target) {
        Reply reply = std::move(next->second);
        nextReplies_.erase(next);
        return reply;
    }
    const auto found = scripts_.find(target);
    return found != scripts_.end() ? found->second : defaultReply_;
}

std::size_t ScriptedService::record(RecordedRequest request) {
    std::size_t index;
    {
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(request));
        // Records are only appended, so this index stays right for holdUntilClientLeaves, where a
        // pointer might not.
        index = records_.size() - 1;
    }
    changed_.notify_all();
    return index;
}

// The caller must hold mutex_, and may use the pointer only while it does.
const RecordedRequest* ScriptedService::findLocked(std::string_view target, std::size_t index) const {
    for (const auto& request : records_) {
        // index drops only on a matching target: with index 1 the first match lowers it to 0 and
        // the second is returned.
        if (request.target == target && index-- == 0) return &request;
    }
    return nullptr;
}

}  // namespace support
