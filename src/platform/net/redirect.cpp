/*
 * Tells which statuses are redirects, and resolves a location against the current URL while
 * comparing its origin with the first one.
 */
#include "platform/net/redirect.h"

namespace net {

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<URL> redirectWithinOrigin(const URL& origin, const URL& current, std::string_view location) {
    auto target = current.resolve(location);
    if (!target || !target->sameOrigin(origin)) return std::nullopt;
    return target;
}

}  // namespace net
