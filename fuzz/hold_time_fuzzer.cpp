// The text of MASKWELL_CAPTURE_MENU_SECONDS, whatever it holds, to the hold time.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "capture/hold_time.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t digitsFrom(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - at;
}

// [+-]digits[.digits][(e|E)[+-]digits]: text that any decimal reader takes alike.
bool isPlainDecimal(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t digits = digitsFrom(text, at);
    if (digits == 0) return false;
    at += digits;
    if (at < text.size() && text[at] == '.') {
        digits = digitsFrom(text, at + 1);
        if (digits == 0) return false;
        at += 1 + digits;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        digits = digitsFrom(text, at);
        if (digits == 0) return false;
        at += digits;
    }
    return at == text.size();
}

bool isWellInRange(double value) { return value == 0 || (std::fabs(value) >= 1e-300 && std::fabs(value) <= 1e300); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double held = capture::holdTime(text);

    // White space on either side makes any text invalid.
    require(capture::holdTime(" " + std::string(text)) == capture::defaultHoldTime);
    require(capture::holdTime(std::string(text) + "\t") == capture::defaultHoldTime);

    // A plain decimal reads as an independent reader reads it, in no locale.
    // Results near the ends of the range are left out: whether they underflow
    // or overflow is the reader's call.
    if (isPlainDecimal(text)) {
        const std::string_view unsigned_ = text.front() == '+' ? text.substr(1) : text;
        double expected = 0;
        const auto [end, error] = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), expected);
        if (error == std::errc{} && end == unsigned_.data() + unsigned_.size() && isWellInRange(expected))
            require(held == expected);
    }

    // A number it read, it reads again the same from its shortest spelling.
    if (isWellInRange(held)) {
        char spelled[64];
        const auto [end, error] = std::to_chars(spelled, spelled + sizeof spelled, held);
        require(error == std::errc{} && capture::holdTime(std::string_view(spelled, end - spelled)) == held);
    }
    return 0;
}
