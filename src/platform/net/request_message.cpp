/*
 * Writes a whole HTTP/1.1 request into one string: request line, Host and Accept, the caller's
 * fields, then the length and body. The method and each field are checked before they are
 * appended, and one bad field refuses the whole message.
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

bool isFieldValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Taken as unsigned, bytes from 0x80 up pass. CR and LF do not, so a value cannot begin a
        // line of its own.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

std::string hostField(const URL& url) {
    std::string host = url.host().find(':') == std::string::npos ? url.host() : "[" + url.host() + "]";
    const std::uint16_t schemePort = url.scheme() == "https" ? 443 : 80;
    if (url.port() != schemePort) host += ":" + std::to_string(url.port());
    return host;
}

}  // namespace

std::optional<std::string> requestMessage(const URLRequest& request, const URL& url) {
    if (!isToken(request.httpMethod)) return std::nullopt;
    std::string message = request.httpMethod + " " + url.target() + " HTTP/1.1\r\n";
    message += "Host: " + hostField(url) + "\r\nAccept: */*\r\n";
    for (const auto& [field, value] : request.headers) {
        if (!isToken(field) || !isFieldValue(value)) return std::nullopt;
        message.append(field).append(": ").append(value).append("\r\n");
    }
    if (request.httpBody) {
        message += "Content-Length: " + std::to_string(request.httpBody->size()) + "\r\n";
    } else if (request.httpMethod == "POST" || request.httpMethod == "PUT") {
        message += "Content-Length: 0\r\n";
    }
    message += "\r\n";
    if (request.httpBody) message += *request.httpBody;
    return message;
}

}  // namespace net
