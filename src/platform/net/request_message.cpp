/*
 * Builds an HTTP/1.1 request as one string, checking the caller's method and fields as it goes. A
 * single bad one makes the whole result absent, so no partly built message gets out. Host, Accept
 * and Content-Length are written here, around the fields of the request.
 */
#include "platform/net/request_message.h"

#include <algorithm>
#include <cctype>

namespace net {

namespace {

bool isToken(std::string_view text) {
    constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || symbols.find(c) != std::string_view::npos;
    });
}

// CR and LF are refused because either could end the field's line early and start another. Tab,
// bytes from 0x80 up and an empty value pass.
bool isFieldValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// A colon in the host marks an IPv6 literal, which needs brackets to keep it apart from the port:
// ::1 over http on port 8080 gives [::1]:8080, and on port 80 just [::1].
std::string hostField(const URL& url) {
    std::string host = url.host().find(':') == std::string::npos ? url.host() : "[" + url.host() + "]";
    const std::uint16_t schemePort = url.scheme() == "https" ? 443 : 80;
    if (url.port() != schemePort) host += ":" + std::to_string(url.port());
    return host;
}

}  // namespace

std::optional<std::string> requestMessage(const URLRequest& request, const URL& url) {
    if (!isToken(request.httpMethod)) return std::nullopt;
    const std::string target = url.target();
    const std::string host = hostField(url);
    const std::string length = request.httpBody ? std::to_string(request.httpBody->size()) : "0";
    // Room for everything at once: the message is written in one piece, not grown.
    std::size_t size = request.httpMethod.size() + target.size() + host.size() + length.size() + 96;
    // The 4 is the colon and space after the name plus the CRLF after the value.
    for (const auto& [field, value] : request.headers) size += field.size() + value.size() + 4;
    if (request.httpBody) size += request.httpBody->size();
    std::string message;
    message.reserve(size);
    message.append(request.httpMethod).append(" ").append(target).append(" HTTP/1.1\r\n");
    message.append("Host: ").append(host).append("\r\nAccept: */*\r\n");
    for (const auto& [field, value] : request.headers) {
        if (!isToken(field) || !isFieldValue(value)) return std::nullopt;
        message.append(field).append(": ").append(value).append("\r\n");
    }
    // POST and PUT state a length of 0 even without a body; other methods without one leave the
    // field out.
    if (request.httpBody || request.httpMethod == "POST" || request.httpMethod == "PUT")
        message.append("Content-Length: ").append(length).append("\r\n");
    message.append("\r\n");
    if (request.httpBody) message.append(*request.httpBody);
    return message;
}

}  // namespace net
