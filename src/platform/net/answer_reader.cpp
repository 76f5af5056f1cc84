#include "platform/net/answer_reader.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

namespace net {

namespace http = boost::beast::http;

void AnswerParser::on_field_impl(http::field name, string_view, string_view value, error_code&) {
    // The first, as a list of fields would have found it.
    if (name == http::field::location && !location) location.emplace(value.data(), value.size());
}

void AnswerParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) {
    // Within the body limit: the parser refuses a longer announced length before this.
    if (length) body.reserve(static_cast<std::size_t>(*length));
}

std::size_t AnswerParser::on_body_impl(string_view piece, error_code&) {
    body.append(piece.data(), piece.size());
    return piece.size();
}

std::size_t AnswerParser::on_chunk_body_impl(std::uint64_t, string_view piece, error_code& error) {
    return on_body_impl(piece, error);
}

AnswerReader::AnswerReader(bool toHeadRequest) : toHeadRequest_(toHeadRequest) { startAnswer(); }

void AnswerReader::startAnswer() {
    // The limits and flags belong to the parser, so each new one needs them again before its first
    // byte. Without eager the parser would stop after the head, and without skip a HEAD answer
    // with a Content-Length would wait for a body that never comes.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(maximumHeadBytes));
    parser_->body_limit(std::uint64_t{maximumBodyBytes});
    parser_->eager(true);
    parser_->skip(toHeadRequest_);
}

AnswerReader::Progress AnswerReader::take(std::string_view bytes) {
    anyBytes_ = anyBytes_ || !bytes.empty();
    pending_.append(bytes);
    const Progress progress = parsePending();
    // The parser takes a line only once it has ended: framing that never
    // ends (a chunk line, its extensions, trailers) would pile up here, and
    // the head limit covers the head alone.
    if (progress == Progress::needMore && pending_.size() > maximumHeadBytes) return Progress::tooLarge;
    return progress;
}

AnswerReader::Progress AnswerReader::parsePending() {
    while (!pending_.empty()) {
        boost::beast::error_code error;
        const std::size_t used = parser_->put(boost::asio::buffer(pending_), error);
        pending_.erase(0, used);
        if (error == http::error::need_more) return Progress::needMore;
        if (error) return failed(error);
        if (!parser_->is_done()) {
            if (used == 0) return Progress::needMore;
            continue;
        }
        const int code = parser_->status;
        // Interim answers come before the real one; 101 would end HTTP on this connection.
        if (code < 100 || code >= 200 || code == 101) return Progress::complete;
        startAnswer();
    }
    return parser_->is_done() ? Progress::complete : Progress::needMore;
}

AnswerReader::Progress AnswerReader::takeEnd() {
    boost::beast::error_code error;
    // A body with neither length nor chunks is complete here; one short of its Content-Length is
    // an error.
    parser_->put_eof(error);
    if (error) return failed(error);
    return parser_->is_done() ? Progress::complete : Progress::malformed;
}

AnswerReader::Progress AnswerReader::failed(const boost::beast::error_code& error) {
    if (error == http::error::header_limit || error == http::error::body_limit) return Progress::tooLarge;
    return Progress::malformed;
}

std::optional<long> AnswerReader::status() const {
    if (!parser_->is_header_done()) return std::nullopt;
    return static_cast<long>(parser_->status);
}

std::optional<std::string_view> AnswerReader::location() const {
    if (!parser_->location) return std::nullopt;
    return std::string_view(*parser_->location);
}

std::string AnswerReader::takeBody() { return std::move(parser_->body); }

bool AnswerReader::leavesConnectionReusable() const {
    // After 101 the connection no longer speaks HTTP.
    return parser_->is_done() && parser_->status >= 200 && parser_->keep_alive() && !parser_->need_eof() &&
           pending_.empty();
}

}  // namespace net
