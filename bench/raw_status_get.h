#pragma once

#include <curl/curl.h>

#include <string>

namespace bench {

// The floor for a status read: one libcurl GET on a handle kept from call to
// call (so on a kept connection), performed on the calling thread.
class RawStatusGet {
public:
    explicit RawStatusGet(const std::string& url);
    ~RawStatusGet();
    RawStatusGet(const RawStatusGet&) = delete;
    RawStatusGet& operator=(const RawStatusGet&) = delete;

    // True for an HTTP 200 answer with a body.
    bool perform();

private:
    CURL* easy_;
    std::string body_;
};

}  // namespace bench
