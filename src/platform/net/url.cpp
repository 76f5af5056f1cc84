/*
 * Splits an http or https URL into its parts from left to right, and refuses what does not fit
 * instead of repairing it. fromString() first checks the characters and escapes of the whole text,
 * and the later checks of single parts rely on that. Scheme and host are stored in lower case and
 * a missing port is filled in, so sameOrigin() can compare the parts as they are.
 */
#include "platform/net/url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace net {

namespace {

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Looked up, not searched for: every request's URL is checked byte by byte.
class CharacterSet {
public:
    constexpr CharacterSet(std::string_view members, std::string_view more = {}) {
        // As unsigned char, each byte is an index from 0 to 255, so the table needs no bounds
        // check; a plain char could be negative.
        for (const char c : members) members_[static_cast<unsigned char>(c)] = true;
        for (const char c : more) members_[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool contains(char c) const { return members_[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> members_{};
};

constexpr std::string_view unreservedAndSubDelimsText =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=";
constexpr CharacterSet unreservedAndSubDelims(unreservedAndSubDelimsText);
constexpr CharacterSet urlCharacters(unreservedAndSubDelimsText, ":/?#[]@");
constexpr CharacterSet literalAddressCharacters("0123456789abcdefABCDEF:.");

// Only bytes that RFC 3986 allows somewhere in a URL, "%" only before two hex digits.
bool hasOnlyURLCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // "%4" fails since 0 + 2 reaches its size of 2, while "%41" passes and the loop skips
            // both digits.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
            i += 2;
        } else if (!urlCharacters.contains(text[i])) {
            return false;
        }
    }
    return true;
}

// "%" passes whatever the set, because hasOnlyURLCharacters() has already checked the two digits
// after it.
bool allOf(std::string_view text, const CharacterSet& allowed) {
    return std::all_of(text.begin(), text.end(), [&](char c) { return c == '%' || allowed.contains(c); });
}

std::string lowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::optional<std::uint16_t> portNumber(std::string_view digits, std::uint16_t schemePort) {
    if (digits.empty()) return schemePort;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end must be reached, so "80a" is refused. Overflow sets the error, and 65536 fails the
    // range check.
    if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<URL> URL::fromString(std::string_view text) {
    if (!hasOnlyURLCharacters(text)) return std::nullopt;
    URL url;
    url.text_ = std::string(text);

    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    url.scheme_ = lowercase(text.substr(0, colon));
    std::uint16_t schemePort;
    if (url.scheme_ == "http") {
        schemePort = 80;
    } else if (url.scheme_ == "https") {
        schemePort = 443;
    } else {
        return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);

    // Without a path, query or fragment the search finds nothing, and min() makes the authority
    // the whole rest.
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    url.authority_ = std::string(authority);
    std::string_view host;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8080" the host is "::1" without brackets, and what follows them is ":8080".
        // Anything but a colon there is refused.
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
        port = after.empty() ? after : after.substr(1);
        if (!allOf(host, literalAddressCharacters)) return std::nullopt;
    } else {
        const std::size_t portColon = authority.find(':');
        host = authority.substr(0, portColon);
        port = portColon == std::string_view::npos ? std::string_view() : authority.substr(portColon + 1);
        // "@" is not in this set, so "user@h" is refused. In "user:pw@h" the port would be "pw@h",
        // which is no number.
        if (!allOf(host, unreservedAndSubDelims)) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    url.host_ = lowercase(host);
    const auto number = portNumber(port, schemePort);
    if (!number) return std::nullopt;
    url.port_ = *number;

    rest.remove_prefix(authorityEnd);
    const std::size_t fragment = std::min(rest.find('#'), rest.size());
    // A "?" after the "#" belongs to the fragment. In "/a?b#c" the fragment starts at 4 and the
    // query at 2, giving the path "/a" and the query "?b".
    const std::size_t query = std::min(rest.find('?'), fragment);
    url.path_ = std::string(rest.substr(0, query));
    url.query_ = std::string(rest.substr(query, fragment - query));
    // Brackets may stand only around a literal address. The search in the fragment starts at 1 to
    // pass over its own "#".
    if (url.path_.find_first_of("[]") != std::string::npos || url.query_.find_first_of("[]") != std::string::npos ||
        rest.substr(fragment).find_first_of("[]#", 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return url;
}

std::string URL::target() const { return (path_.empty() ? std::string("/") : path_) + query_; }

bool URL::sameOrigin(const URL& other) const {
    return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
}

}  // namespace net
