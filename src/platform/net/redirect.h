#pragma once

#include <optional>
#include <string_view>

#include "platform/net/url.h"

namespace net {

inline constexpr int maximumRedirects = 5;

bool isRedirectStatus(long status);

// Where a redirect from current to location leads, when it stays at the
// origin of the request's first URL; absent for any other address, scheme
// or port, and for a location that is no URL.
std::optional<URL> redirectWithinOrigin(const URL& origin, const URL& current, std::string_view location);

}  // namespace net
