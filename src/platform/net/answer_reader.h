#pragma once

#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// A body beyond this is no answer the tray could use; the transfer fails instead.
inline constexpr std::size_t maximumBodyBytes = std::size_t{8} * 1024 * 1024;
inline constexpr std::size_t maximumHeadBytes = std::size_t{64} * 1024;

// Beast's parser, framing and limits included, with no list of fields:
// the head's other fields are looked at as they pass and not kept.
class AnswerParser final : public boost::beast::http::basic_parser<false> {
public:
    int status = 0;
    std::optional<std::string> location;
    std::string body;

private:
    using string_view = boost::beast::string_view;
    using error_code = boost::beast::error_code;

    void on_request_impl(boost::beast::http::verb, string_view, string_view, int, error_code&) override {}
    void on_response_impl(int code, string_view, int, error_code&) override { status = code; }
    void on_field_impl(boost::beast::http::field name, string_view, string_view value, error_code&) override;
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override;
    std::size_t on_body_impl(string_view piece, error_code&) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view piece, error_code&) override;
    void on_finish_impl(error_code&) override {}
};

// The answer to one request, parsed from its bytes as they arrive: interim
// (1xx) answers skipped, bodies by Content-Length, chunked or up to the end
// of the connection, heads, bodies and the bytes held between them bounded.
// Of the head it keeps only what a transfer reads: the status and Location.
class AnswerReader {
public:
    enum class Progress { needMore, complete, malformed, tooLarge };

    // The answer to a HEAD request has a head only.
    explicit AnswerReader(bool toHeadRequest = false);

    Progress take(std::string_view bytes);
    // The peer has closed its side: the answer is complete or it never will be.
    Progress takeEnd();

    bool anyBytes() const { return anyBytes_; }
    // Once a final head is in.
    std::optional<long> status() const;
    std::optional<std::string_view> location() const;
    std::string takeBody();
    // Complete, a final answer after which HTTP goes on, kept alive by both
    // sides, and nothing after it.
    bool leavesConnectionReusable() const;

private:
    void startAnswer();
    Progress parsePending();
    Progress failed(const boost::beast::error_code& error);

    bool toHeadRequest_;
    bool anyBytes_ = false;
    std::string pending_;
    std::optional<AnswerParser> parser_;
};

}  // namespace net
