#pragma once

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A body beyond this is no answer the tray could use; the transfer fails instead.
inline constexpr std::size_t maximumBodyBytes = std::size_t{8} * 1024 * 1024;
inline constexpr std::size_t maximumHeadBytes = std::size_t{64} * 1024;

// The answer to one request, parsed from its bytes as they arrive: interim
// (1xx) answers skipped, bodies by Content-Length, chunked or up to the end
// of the connection, heads, bodies and the bytes held between them bounded.
class AnswerReader {
public:
    enum class Progress { needMore, complete, malformed, tooLarge };

    // The answer to a HEAD request has a head only.
    explicit AnswerReader(bool toHeadRequest = false);

    Progress take(std::string_view bytes);
    // The peer has closed its side.
    Progress takeEnd();

    bool anyBytes() const { return anyBytes_; }
    // Once a final head is in.
    std::optional<long> status() const;
    std::optional<std::string_view> field(std::string_view name) const;
    std::string takeBody();
    // Complete, a final answer after which HTTP goes on, kept alive by both
    // sides, and nothing after it.
    bool leavesConnectionReusable() const;

private:
    using Parser = boost::beast::http::response_parser<boost::beast::http::string_body>;

    void startAnswer();
    Progress parsePending();
    Progress failed(const boost::beast::error_code& error);

    bool toHeadRequest_;
    bool anyBytes_ = false;
    std::string pending_;
    std::optional<Parser> parser_;
};

}  // namespace net
