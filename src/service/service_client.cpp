#include "service/service_client.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/net/deadline.h"
#include "platform/net/url_session.h"
#include "service/parse_queue.h"

namespace service {

namespace {

// Held by the waiting caller, the completion and the parse, so whichever
// comes after the caller gave up still writes into live memory. The body is
// parsed before the slot counts as completed: the caller's bound covers the
// parse, and a parse nobody waits for any more is not made.
struct ResultSlot {
    std::mutex mutex;
    std::condition_variable signal;
    bool completed = false;
    bool abandoned = false;
    std::optional<JSONObject> object;

    void complete(std::optional<JSONObject> parsed) {
        {
            std::lock_guard lock(mutex);
            object = std::move(parsed);
            completed = true;
        }
        signal.notify_one();
    }

    bool stillWanted() {
        std::lock_guard lock(mutex);
        return !abandoned;
    }
};

constexpr std::chrono::milliseconds waitMargin{100};
// A body this small parses in microseconds however it nests, so it is parsed
// where it arrives, and the waiting caller is woken once; a larger one goes
// to the parse thread, where a slow parse holds up neither the caller's bound
// nor the session's other requests.
constexpr std::size_t largestBodyParsedInPlace = 4 * 1024;
constexpr std::string_view emptyObjectBody = "{}";

std::string encodedBody(const std::optional<JSONObject>& body) {
    if (!body) return std::string(emptyObjectBody);
    // Text that is not UTF-8 cannot be encoded: the command still goes out.
    try {
        return nlohmann::json(*body).dump();
    } catch (const nlohmann::json::exception&) {
        return std::string(emptyObjectBody);
    }
}

}  // namespace

std::optional<JSONObject> ServiceClient::getJSON(ServicePath path, double timeout) const {
    auto url = net::URL::fromString(requestURLText(base_, path));
    if (!url) return std::nullopt;
    net::URLRequest request(std::move(*url), net::CachePolicy::reloadIgnoringLocalCacheData, timeout);

    auto slot = std::make_shared<ResultSlot>();
    net::URLSession::shared().resumeDataTask(std::move(request), [slot](net::TaskResult result) {
        if (!result.data) {
            slot->complete(std::nullopt);
            return;
        }
        if (result.data->size() <= largestBodyParsedInPlace) {
            if (slot->stillWanted()) slot->complete(parseJSONObject(*result.data));
            return;
        }
        ParseQueue::shared().post([slot, bytes = std::move(*result.data)] {
            if (slot->stillWanted()) slot->complete(parseJSONObject(bytes));
        });
    });
    const auto deadline = std::chrono::steady_clock::now() + net::timeoutDuration(timeout) + waitMargin;

    std::unique_lock lock(slot->mutex);
    if (!slot->signal.wait_until(lock, deadline, [&] { return slot->completed; })) {
        slot->abandoned = true;
        return std::nullopt;
    }
    return std::move(slot->object);
}

std::optional<bool> ServiceClient::statusBool(std::string_view key) const {
    return boolValue(getJSON(statusPath, 1.0), key);
}

void ServiceClient::post(ServicePath path, const std::optional<JSONObject>& body) const {
    auto url = net::URL::fromString(requestURLText(base_, path));
    if (!url) return;
    net::URLRequest request(std::move(*url), net::CachePolicy::useProtocolCachePolicy, 60.0);
    request.httpMethod = "POST";
    request.httpBody = encodedBody(body);
    request.addHeader("Content-Type", "application/json");
    request.timeoutInterval = commandTimeout(path);
    net::URLSession::shared().resumeDataTask(std::move(request), [](const net::TaskResult&) {});
}

// Any path that names the set-up gets its time, not only the tray's own.
double commandTimeout(ServicePath path) { return path.find("obs-setup") != ServicePath::npos ? 15.0 : 5.0; }

}  // namespace service
