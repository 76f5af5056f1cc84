#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// A URL that parsed; only http and https are taken.
class URL {
public:
    static std::optional<URL> fromString(std::string_view text);
    const std::string& text() const { return text_; }

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

enum class CachePolicy {
    useProtocolCachePolicy = 0,
    reloadIgnoringLocalCacheData = 1,
};

struct URLRequest {
    explicit URLRequest(URL url, CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                        double timeoutInterval = 60.0)
        : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval) {}

    void setValue(std::string value, std::string field) {
        headers.emplace_back(std::move(field), std::move(value));
    }

    URL url;
    CachePolicy cachePolicy;
    // Seconds the whole exchange may take before it fails.
    double timeoutInterval;
    std::string httpMethod = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> httpBody;
};

struct HTTPResponse {
    long statusCode = 0;
};

struct URLError {
    int code = 0;  // the transport's own code
    std::string description;
};

// What a finished task delivers: the body (absent on failure), the response
// (absent when none came) and the error (absent on success).
struct TaskResult {
    std::optional<std::string> data;
    std::optional<HTTPResponse> response;
    std::optional<URLError> error;
};

using Completion = std::function<void(TaskResult)>;

// One long-lived connection source for every request of the process. Tasks
// run on one background thread, where every completion is called exactly once.
class URLSession {
public:
    static URLSession& shared();

    URLSession();
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // Starts the request at once; never blocks on the network.
    void resumeDataTask(URLRequest request, Completion completion);

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

}  // namespace net
