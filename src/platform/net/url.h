#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A URL that parsed: an http or https scheme, a host, an optional port, and
// a path, query and fragment of characters a URL may hold. No user info.
class URL {
public:
    static std::optional<URL> fromString(std::string_view text);

    const std::string& text() const { return text_; }
    // In lower case.
    const std::string& scheme() const { return scheme_; }
    // Without the brackets of an IPv6 literal; in lower case.
    const std::string& host() const { return host_; }
    // The given port, or the scheme's own.
    std::uint16_t port() const { return port_; }
    // Path and query as a request line names them: "/" when the path is empty, no fragment.
    std::string target() const;

    // The reference (absolute, or relative to this URL) resolved to a URL of its own.
    std::optional<URL> resolve(std::string_view reference) const;

    // The same scheme, host and port.
    bool sameOrigin(const URL& other) const;

private:
    URL() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string authority_;  // as written
    std::string path_;
    std::string query_;  // with its "?", if any
};

}  // namespace net
