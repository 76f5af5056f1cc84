#include "capture/hold_time.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace capture {

namespace {

bool startsWithSpaceOrIsEmpty(std::string_view text) {
    if (text.empty()) return true;
    switch (text.front()) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ': return true;
    default: return false;
    }
}

// The user's locale must not turn "2,5" into a number or "2.5" into 2.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

}  // namespace

double holdTime(std::optional<std::string_view> text) {
    const std::string value(text.value_or(""));
    if (startsWithSpaceOrIsEmpty(value)) return defaultHoldTime;
    char* end = nullptr;
    errno = 0;
    const double parsed = strtod_l(value.c_str(), &end, cLocale());
    // Out of range is a reported failure, so it takes the default too.
    if (end != value.c_str() + value.size() || errno == ERANGE) return defaultHoldTime;
    return parsed;
}

}  // namespace capture
