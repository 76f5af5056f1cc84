#pragma once

#include <functional>
#include <optional>
#include <string>

namespace net {

struct HTTPResponse {
    long statusCode = 0;
};

enum class URLErrorCode {
    timedOut,
    cannotConnect,
    // The connection ended before the whole answer came.
    connectionLost,
    badServerResponse,
    answerTooLarge,
    // Plain HTTP to a literal address only.
    unsupportedURL,
    invalidRequest,
    redirectElsewhere,
    tooManyRedirects,
    // Beyond the bound of the request's lane.
    tooManyTransfers,
};

struct URLError {
    URLErrorCode code = URLErrorCode::badServerResponse;
    std::string description;
};

// What a finished task delivers: the body (absent on failure), the response
// (absent when no head came) and the error (absent on success).
struct TaskResult {
    std::optional<std::string> data;
    std::optional<HTTPResponse> response;
    std::optional<URLError> error;
};

using Completion = std::function<void(TaskResult)>;

}  // namespace net
