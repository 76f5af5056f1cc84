// The bytes of an answer, whatever the service sends, through the session's
// answer reader, in pieces as a connection may deliver them. The first byte
// chooses the piece size and whether the request was a HEAD.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/answer_reader.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool toHead = (data[0] & 1) != 0;
    const std::size_t piece = 1 + (data[0] >> 1);
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    net::AnswerReader reader(toHead);
    auto progress = net::AnswerReader::Progress::needMore;
    while (!bytes.empty() && progress == net::AnswerReader::Progress::needMore) {
        const std::size_t length = std::min(piece, bytes.size());
        progress = reader.take(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    if (progress == net::AnswerReader::Progress::needMore && reader.anyBytes()) progress = reader.takeEnd();

    const bool complete = progress == net::AnswerReader::Progress::complete;
    require(!reader.leavesConnectionReusable() || complete);
    if (complete) {
        const auto status = reader.status();
        require(status.has_value());
        // Interim answers are never the answer.
        require(*status >= 200 || *status == 101 || *status < 100);
        const auto location = reader.location();
        require(!location || location->size() <= net::maximumHeadBytes);
        const std::string body = reader.takeBody();
        require(body.size() <= net::maximumBodyBytes);
        require(!toHead || body.empty());
    }
    return 0;
}
