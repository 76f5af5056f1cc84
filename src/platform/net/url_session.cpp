#include "platform/net/url_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "platform/net/curl_global.h"

namespace net {

namespace {

// A body beyond this is no answer the tray could use; the transfer fails instead.
constexpr std::size_t maximumBodyBytes = std::size_t{8} * 1024 * 1024;

struct PendingTask {
    URLRequest request;
    Completion completion;
};

// One transfer in flight; lives on the session thread only.
struct Transfer {
    Completion completion;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;

    ~Transfer() {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

std::size_t appendBody(char* bytes, std::size_t size, std::size_t count, void* userdata) {
    auto& body = static_cast<Transfer*>(userdata)->body;
    const std::size_t length = size * count;
    if (length > maximumBodyBytes - body.size()) return 0;
    body.append(bytes, length);
    return length;
}

// curl takes 0 as "no limit", so anything shorter than a millisecond becomes one.
long timeoutMilliseconds(double seconds) {
    if (std::isnan(seconds) || seconds <= 0.0) return 1;
    const double milliseconds = std::ceil(seconds * 1000.0);
    if (milliseconds >= 2147483647.0) return 0;
    return static_cast<long>(milliseconds);
}

std::string headerLine(const std::string& field, const std::string& value) {
    // "Field:" would remove the header; "Field;" sends it empty.
    return value.empty() ? field + ";" : field + ": " + value;
}

bool hasHeader(const URLRequest& request, std::string_view field) {
    for (const auto& [name, value] : request.headers) {
        if (name.size() == field.size() &&
            std::equal(name.begin(), name.end(), field.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return true;
        }
    }
    return false;
}

bool configure(Transfer& transfer, const URLRequest& request) {
    CURL* easy = transfer.easy;
    bool ok = true;
    auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };

    set(CURLOPT_URL, request.url.text().c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_NOSIGNAL, 1L);
    // An empty proxy also overrides http_proxy and friends from the environment.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    const long timeout = timeoutMilliseconds(request.timeoutInterval);
    set(CURLOPT_TIMEOUT_MS, timeout);
    set(CURLOPT_CONNECTTIMEOUT_MS, timeout);
    set(CURLOPT_WRITEFUNCTION, appendBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set(CURLOPT_PRIVATE, static_cast<void*>(&transfer));

    if (request.httpBody) {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody->size()));
        set(CURLOPT_COPYPOSTFIELDS, request.httpBody->c_str());
        if (request.httpMethod != "POST") set(CURLOPT_CUSTOMREQUEST, request.httpMethod.c_str());
    } else if (request.httpMethod == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (request.httpMethod == "POST") {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        set(CURLOPT_COPYPOSTFIELDS, "");
    } else if (request.httpMethod != "GET") {
        set(CURLOPT_CUSTOMREQUEST, request.httpMethod.c_str());
    }

    for (const auto& [field, value] : request.headers) {
        curl_slist* extended = curl_slist_append(transfer.headers, headerLine(field, value).c_str());
        if (!extended) return false;
        transfer.headers = extended;
    }
    // A body would otherwise wait a second for "100 Continue" beyond curl's size threshold.
    if (!hasHeader(request, "Expect")) {
        curl_slist* extended = curl_slist_append(transfer.headers, "Expect:");
        if (!extended) return false;
        transfer.headers = extended;
    }
    set(CURLOPT_HTTPHEADER, transfer.headers);
    return ok;
}

TaskResult resultOf(Transfer& transfer, CURLcode code) {
    TaskResult result;
    long status = 0;
    if (curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status != 0) {
        result.response = HTTPResponse{status};
    }
    if (code == CURLE_OK) {
        result.data = std::move(transfer.body);
    } else {
        result.error = URLError{static_cast<int>(code), curl_easy_strerror(code)};
    }
    return result;
}

}  // namespace

struct URLSession::Loop {
    Loop() : multi((ensureCurlInitialised(), curl_multi_init())) {}

    ~Loop() {
        for (auto& [easy, transfer] : running) curl_multi_remove_handle(multi, easy);
        running.clear();
        curl_multi_cleanup(multi);
    }

    void submit(PendingTask task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            incoming.push_back(std::move(task));
        }
        curl_multi_wakeup(multi);
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
    }

    void run() {
        if (!multi) return;
        while (startIncoming()) {
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            finishDone();
            // Idle, nothing is due until a submission wakes the loop; a busy
            // loop's wait is cut short by curl's own timers anyway.
            curl_multi_poll(multi, nullptr, 0, running.empty() ? idleWaitMilliseconds : 1000, nullptr);
        }
    }

    // False once the session is stopping.
    bool startIncoming() {
        std::vector<PendingTask> tasks;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            tasks.swap(incoming);
        }
        for (auto& task : tasks) start(std::move(task));
        return true;
    }

    void start(PendingTask task) {
        auto transfer = std::make_unique<Transfer>();
        transfer->completion = std::move(task.completion);
        transfer->easy = curl_easy_init();
        const bool started = transfer->easy && configure(*transfer, task.request) &&
                             curl_multi_add_handle(multi, transfer->easy) == CURLM_OK;
        if (!started) {
            transfer->completion(TaskResult{std::nullopt, std::nullopt,
                                            URLError{CURLE_FAILED_INIT, "the request could not be started"}});
            return;
        }
        CURL* easy = transfer->easy;
        running.emplace(easy, std::move(transfer));
    }

    void finishDone() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            const auto found = running.find(easy);
            if (found == running.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            running.erase(found);
            curl_multi_remove_handle(multi, easy);
            TaskResult result = resultOf(*transfer, code);
            Completion completion = std::move(transfer->completion);
            transfer.reset();
            completion(std::move(result));
        }
    }

    static constexpr int idleWaitMilliseconds = 3'600'000;
    CURLM* multi;
    std::mutex mutex;
    std::vector<PendingTask> incoming;  // guarded by mutex
    bool stopping = false;              // guarded by mutex
    std::map<CURL*, std::unique_ptr<Transfer>> running;  // session thread only
    std::thread thread;
};

URLSession& URLSession::shared() {
    static URLSession session;
    return session;
}

URLSession::URLSession() : loop_(std::make_unique<Loop>()) {
    loop_->thread = std::thread([loop = loop_.get()] { loop->run(); });
}

URLSession::~URLSession() {
    loop_->stop();
    if (loop_->thread.get_id() == std::this_thread::get_id()) {
        // Ended from one of its own completions: the thread still runs on the loop.
        loop_->thread.detach();
        (void)loop_.release();
        return;
    }
    loop_->thread.join();
}

void URLSession::resumeDataTask(URLRequest request, Completion completion) {
    loop_->submit(PendingTask{std::move(request), std::move(completion)});
}

}  // namespace net
