#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/url_session.h"

namespace service {

inline constexpr double healthProbeTimeout = 1.5;

// Only an HTTP answer with status 200 keeps the tray running.
bool isHealthy(const std::optional<net::HTTPResponse>& response);

// Starts one GET of base + "/health" and returns at once. When the answer is
// not healthy, onUnhealthy runs on the URL session's thread.
void startHealthProbe(std::string_view base, std::function<void()> onUnhealthy);

// The tray's probes: one at a time. Ticks that bunch up (the ones an open
// menu held back) start one probe, not one each, so the probe's lane never
// refuses one, which would read as an unhealthy service.
class HealthProbe {
public:
    explicit HealthProbe(std::string base) : base_(std::move(base)) {}

    // Like startHealthProbe, but does nothing while the last probe is under
    // way. Called from one thread only.
    void start(std::function<void()> onUnhealthy);
    // How many probes start has started, for those who count outcomes.
    std::size_t started() const { return started_; }

private:
    std::string base_;
    std::size_t started_ = 0;
    std::shared_ptr<std::atomic<bool>> inFlight_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace service
