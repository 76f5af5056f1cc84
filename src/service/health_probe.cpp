#include "service/health_probe.h"

#include "service/service_address.h"

namespace service {

bool isHealthy(const std::optional<net::HTTPResponse>& response) { return response && response->statusCode == 200; }

void startHealthProbe(std::string_view base, std::function<void()> onUnhealthy) {
    auto url = net::URL::fromString(requestURLText(base, healthPath));
    if (!url) return;
    net::URLRequest request(std::move(*url), net::CachePolicy::useProtocolCachePolicy, healthProbeTimeout);
    // Commands and reads in any number never hold the probe back.
    request.lane = net::Lane::probe;
    net::URLSession::shared().resumeDataTask(std::move(request),
                                             [onUnhealthy = std::move(onUnhealthy)](const net::TaskResult& result) {
                                                 if (!isHealthy(result.response)) onUnhealthy();
                                             });
}

}  // namespace service
