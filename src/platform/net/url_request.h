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
enum class Lane { byMethod, probe };

struct URLRequest {
    explicit URLRequest(URL url, CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                        double timeoutInterval = 60.0)
        : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}

    // Adds a header; the value comes first, then the field it is set for.
    void setValue(std::string value, std::string headerField) {
        headers.emplace_back(std::move(headerField), std::move(value));
    }

    URL url;
    CachePolicy cachePolicy;
    // Seconds the whole exchange may take, from the moment it is handed to
    // the session to its last byte: waiting for a place in its lane,
    // retries and redirects included.
    double timeoutInterval;
    std::string httpMethod = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> httpBody;
    Lane lane = Lane::byMethod;
};

}  // namespace net
