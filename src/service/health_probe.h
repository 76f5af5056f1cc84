#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/net/url_session.h"

namespace service {

inline constexpr double healthProbeTimeout = 1.5;

// Only an HTTP answer with status 200 keeps the tray running.
bool isHealthy(const std::optional<net::HTTPResponse>& response);

// Starts one GET of base + "/health" and returns at once. When the answer is
// not healthy, onUnhealthy runs on the URL session's thread.
void startHealthProbe(std::string_view base, std::function<void()> onUnhealthy);

}  // namespace service
