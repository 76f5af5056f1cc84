#pragma once

#include <optional>
#include <string>

#include "service/service_address.h"
#include "service/status_snapshot.h"

namespace service {

// The tray's side of the local service: bounded status reads and
// fire-and-forget commands. Keeps no state between calls.
class ServiceClient {
public:
    explicit ServiceClient(std::string base = std::string(baseAddress)) : base_(std::move(base)) {}

    const std::string& base() const { return base_; }

    // Blocks for at most timeout + 0.1 s; absent on any failure or when the
    // body is not a JSON object. The HTTP status is not looked at.
    std::optional<JSONObject> getJSON(ServicePath path, double timeout = 1.0) const;

    // A fresh read of "/tray/status"; absent unless the key holds a boolean.
    std::optional<bool> statusBool(std::string_view key) const;

    // POSTs the body (or "{}") and returns at once; the answer is ignored.
    void post(ServicePath path, const std::optional<JSONObject>& body = std::nullopt) const;

private:
    std::string base_;
};

// The time-out of a command: OBS scene set-up may take a while.
double commandTimeout(ServicePath path);

}  // namespace service
