#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/url.h"

namespace net {

enum class CachePolicy {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
};

// Each lane has its own bound on transfers in flight, so that a flood in one
// never holds up another. Reads (GET, HEAD) and commands (every other method)
// find their lane by their method; a liveness probe asks for its own.
enum class Lane { read, command, probe };

struct URLRequest {
    explicit URLRequest(URL url, CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                        double timeoutInterval = 60.0)
        : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}

    void addHeader(std::string field, std::string value) { headers.emplace_back(std::move(field), std::move(value)); }

    // Reads may reuse a connection and be sent once more; nothing else may.
    bool isReadMethod() const { return httpMethod == "GET" || httpMethod == "HEAD"; }
    Lane effectiveLane() const { return lane.value_or(isReadMethod() ? Lane::read : Lane::command); }

    URL url;
    CachePolicy cachePolicy;
    // Seconds the whole exchange may take, from the moment it is handed to
    // the session to its last byte: waiting for a place in its lane,
    // retries and redirects included.
    double timeoutInterval;
    std::string httpMethod = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> httpBody;
    // Only where the method's lane is not the one: a liveness probe.
    std::optional<Lane> lane;
};

}  // namespace net
