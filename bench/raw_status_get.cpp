/*
 * Performs one fixed GET over a blocking loopback socket and reads the answer by its
 * Content-Length. Sending opens a connection only if none is kept, and receiving reads that
 * answer, retrying once if a kept connection yielded nothing. The two halves share the socket and
 * the flags set by the send, so each receive must follow its own send. A failed exchange closes
 * the socket, so the next send starts on a new one.
 */
#include "raw_status_get.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace bench {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The value of a header in a head whose names are lower-cased, or empty.
std::string_view headerValue(std::string_view head, std::string_view name) {
    // The leading line break keeps a name from matching inside a value or a longer name; the
    // status line supplies it for the first header.
    const std::string key = "\r\n" + std::string(name) + ":";
    const auto at = head.find(key);
    if (at == std::string_view::npos) return {};
    auto value = head.substr(at + key.size());
    value = value.substr(0, value.find("\r\n"));
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return value;
}

std::size_t parsedNumber(std::string_view text) {
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be digits: "12a" and an empty text both give npos.
    return error == std::errc{} && end == text.data() + text.size() ? number : std::string_view::npos;
}

}  // namespace

RawStatusGet::RawStatusGet(int port, const std::string& path)
    : port_(port),
      request_("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\nAccept: application/json\r\n\r\n") {}

RawStatusGet::~RawStatusGet() { disconnect(); }

bool RawStatusGet::connect() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    const int yes = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // One second for each recv, not for the whole answer.
    const timeval limit{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    disconnect();
    return false;
}

void RawStatusGet::disconnect() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

int RawStatusGet::exchange(bool& nothingReceived) {
    nothingReceived = true;
    if (!sendRequest()) return 0;
    return receiveAnswer(nothingReceived);
}

bool RawStatusGet::sendRequest() {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process. A partial write counts as failure.
    return ::send(socket_, request_.data(), request_.size(), MSG_NOSIGNAL) == ssize_t(request_.size());
}

int RawStatusGet::receiveAnswer(bool& nothingReceived) {
    nothingReceived = true;
    received_.clear();
    char chunk[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t length = std::string::npos;
    while (headEnd == std::string::npos || received_.size() < headEnd + length) {
        const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
        if (got <= 0) return 0;
        nothingReceived = false;
        received_.append(chunk, std::size_t(got));
        if (headEnd != std::string::npos) continue;
        const auto blank = received_.find("\r\n\r\n");
        if (blank == std::string::npos) continue;
        headEnd = blank + 4;
        length = parsedNumber(headerValue(lowered(std::string_view(received_).substr(0, blank)), "content-length"));
        // Without a usable length the end of the body is unknown, so a chunked answer is refused
        // too.
        if (length == std::string_view::npos) return 0;
    }
    // Keeps the last header's line break but drops the blank line.
    const std::string head = lowered(std::string_view(received_).substr(0, headEnd - 2));
    body_.assign(received_, headEnd, length);
    if (headerValue(head, "connection") == "close") disconnect();
    // "HTTP/1.1 200 ..."
    const std::size_t status = head.size() > 12 ? parsedNumber(std::string_view(head).substr(9, 3)) : 0;
    // In "http/1.1 200 ok" the three characters from offset 9 give 200.
    return status == std::string_view::npos ? 0 : int(status);
}

bool RawStatusGet::perform() {
    send();
    return receive();
}

void RawStatusGet::send() {
    body_.clear();
    // Noted before connect() sets the socket, since only a reused connection earns a retry.
    sentOnKept_ = socket_ >= 0;
    sent_ = (sentOnKept_ || connect()) && sendRequest();
}

bool RawStatusGet::receive() {
    bool nothingReceived = true;
    // The service may have closed the kept connection while it idled: once more on a fresh one.
    int status = sent_ ? receiveAnswer(nothingReceived) : 0;
    if (status == 0 && sentOnKept_ && nothingReceived) {
        disconnect();
        if (!connect()) return false;
        status = exchange(nothingReceived);
    }
    // Bytes left unread would otherwise be taken for the start of the next answer. Another status,
    // such as 404, returns false but keeps the connection.
    if (status == 0) disconnect();
    return status == 200 && !body_.empty();
}

}  // namespace bench
