#include "service/health_probe.h"

#include "service/service_address.h"

namespace service {

namespace {

// onEnd runs on the session's thread with whether the answer was healthy;
// false when the address cannot be formed and nothing was started.
bool probe(std::string_view base, std::function<void(bool healthy)> onEnd) {
    auto url = net::URL::fromString(requestURLText(base, healthPath));
    if (!url) return false;
    net::URLRequest request(std::move(*url), net::CachePolicy::useProtocolCachePolicy, healthProbeTimeout);
    // Commands and reads in any number never hold the probe back.
    request.lane = net::Lane::probe;
    net::URLSession::shared().resumeDataTask(std::move(request),
                                             [onEnd = std::move(onEnd)](const net::TaskResult& result) {
                                                 onEnd(isHealthy(result.response));
                                             });
    return true;
}

}  // namespace

bool isHealthy(const std::optional<net::HTTPResponse>& response) { return response && response->statusCode == 200; }

void startHealthProbe(std::string_view base, std::function<void()> onUnhealthy) {
    probe(base, [onUnhealthy = std::move(onUnhealthy)](bool healthy) {
        if (!healthy) onUnhealthy();
    });
}

void HealthProbe::start(std::function<void()> onUnhealthy) {
    if (inFlight_->exchange(true)) return;
    const bool started = probe(base_, [inFlight = inFlight_, onUnhealthy = std::move(onUnhealthy)](bool healthy) {
        inFlight->store(false);
        if (!healthy) onUnhealthy();
    });
    if (!started) {
        inFlight_->store(false);
        return;
    }
    ++started_;
}

}  // namespace service
