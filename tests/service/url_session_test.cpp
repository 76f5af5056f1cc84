/*
 * Exercises the URL session directly: what it delivers for good and broken answers, what it sends,
 * which thread completions run on, and how it limits and abandons transfers. Most tests build a
 * request for the scripted service and pass it to a helper that blocks until the completion has
 * run, then inspect the result. The tests of lanes and of session shutdown start transfers without
 * waiting, because they depend on several being in flight or on one never completing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <thread>

#include "platform/net/transfer_lanes.h"
#include "platform/net/url_session.h"
#include "support/scripted_service.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

// Set before any thread exists: every transfer here runs with proxies in the
// environment, which loopback traffic must not follow, so any test here fails
// the moment the session starts to honour them.
[[maybe_unused]] const bool proxiesInEnvironment = [] {
    // The exemption lists are cleared as well, since one that covered loopback would let these
    // tests pass even if the session did honour proxies.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY"}) {
        ::setenv(name, "http://127.0.0.1:9", 1);
    }
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    return true;
}();

struct Outcome {
    net::TaskResult result;
    std::thread::id thread;
};

class URLSessionTest : public testing::Test {
protected:
    net::URLRequest request(std::string_view target, double timeout = 5.0) const {
        auto url = net::URL::fromString(service.base() + std::string(target));
        EXPECT_TRUE(url);
        return net::URLRequest(std::move(*url), net::CachePolicy::useProtocolCachePolicy, timeout);
    }

    // Returns nothing if no completion runs within 10 s, which is twice the default time-out, so
    // even a transfer that times out should have reported by then. The completion shares ownership
    // of the promise because it may run after this function has returned. It must be called at
    // most once: setting the promise again would throw.
    std::optional<Outcome> run(net::URLRequest request) {
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto future = promise->get_future();
        net::URLSession::shared().resumeDataTask(std::move(request), [promise](net::TaskResult result) {
            promise->set_value(Outcome{std::move(result), std::this_thread::get_id()});
        });
        if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
        return future.get();
    }

    support::ScriptedService service;
};

TEST_F(URLSessionTest, DeliversStatusAndBodyWhateverTheStatus) {
    struct Case {
        std::string target;
        Reply reply;
        long status;
        std::string body;
    };
    // Exactly 8 MiB, the largest body still delivered whole; the failure cases use one byte more.
    const std::string largestKept(std::size_t{8} * 1024 * 1024, 'x');
    // The cases cover each way a body's end is marked: by length, by chunks (5 and 6 bytes joined
    // into the 11 of "hello world"), and by the connection closing. An interim 100 answer is
    // skipped, and only the final status is reported.
    const Case cases[] = {
        {"/ok", Reply::answer(200, "{\"masking\":true}"), 200, "{\"masking\":true}"},
        {"/empty", Reply::answer(204, ""), 204, ""},
        {"/error", Reply::answer(500, "broken"), 500, "broken"},
        {"/trickle", Reply::answer(200, "{\"a\":[1,2]}").bytewise(), 200, "{\"a\":[1,2]}"},
        {"/largest", Reply::answer(200, largestKept), 200, largestKept},
        {"/chunked",
         Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"), 200,
         "hello world"},
        {"/until-close", Reply::raw("HTTP/1.1 200 OK\r\n\r\nto the end"), 200, "to the end"},
        {"/http-1-0", Reply::raw("HTTP/1.0 404 Not Found\r\n\r\nold"), 404, "old"},
        {"/interim-first", Reply::raw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"),
         200, "ok"},
    };
    for (const auto& [target, reply, status, body] : cases) {
        service.script(target, reply);
        const auto outcome = run(request(target));
        ASSERT_TRUE(outcome) << target;
        ASSERT_TRUE(outcome->result.response) << target;
        EXPECT_EQ(outcome->result.response->statusCode, status) << target;
        EXPECT_EQ(outcome->result.data, body) << target;
        EXPECT_FALSE(outcome->result.error) << target;
    }
}

// Any failure gives an error and no data, even if part of the body had arrived. The response is
// present only when a complete, acceptable head came before the failure.
TEST_F(URLSessionTest, FailedTransfersDeliverNoBody) {
    struct Case {
        std::string target;
        Reply reply;
        bool response;
    };
    // Chunk size 800001 is hexadecimal for 8,388,609, one byte over 8 MiB, so the size limit also
    // holds where no length is announced. The cut-off chunk promises 5 bytes and brings 3. The 70
    // KiB header makes the head itself fail, hence no response there.
    const Case cases[] = {
        {"/closed", Reply::close(), false},
        {"/reset", Reply::reset(), false},
        {"/too-large", Reply::answer(200, std::string(std::size_t{8} * 1024 * 1024 + 1, 'x')), true},
        {"/short", Reply::answer(200, "{}", {{"Content-Length", "10"}}).after(10ms), true},
        {"/head-too-large", Reply::answer(200, "{}", {{"X-Filler", std::string(std::size_t{70} * 1024, 'h')}}), false},
        {"/chunked-too-large",
         Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n800001\r\n" +
                    std::string(std::size_t{8} * 1024 * 1024 + 1, 'x') + "\r\n0\r\n\r\n"),
         true},
        {"/chunked-cut-off", Reply::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"), true},
        {"/not-http", Reply::raw("masking=true\r\n\r\n"), false},
    };
    for (const auto& [target, reply, response] : cases) {
        service.script(target, reply);
        // The short answer never completes, so only its time-out ends it.
        const auto outcome = run(request(target, 1.0));
        ASSERT_TRUE(outcome) << target;
        EXPECT_FALSE(outcome->result.data) << target;
        EXPECT_TRUE(outcome->result.error) << target;
        EXPECT_EQ(outcome->result.response.has_value(), response) << target;
    }
}

TEST_F(URLSessionTest, SendsMethodHeadersAndBodyAsGiven) {
    const std::string body(std::size_t{2} * 1024 * 1024, 'b');
    auto put = request("/upload");
    put.httpMethod = "PUT";
    put.httpBody = body;
    put.addHeader("Content-Type", "text/plain");
    put.addHeader("X-Empty", "");
    service.script("/upload", Reply::answer(200, ""));
    ASSERT_TRUE(run(std::move(put)));

    const auto received = service.waitForRequest("/upload", 0, 5s);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->method, "PUT");
    EXPECT_EQ(received->body, body);
    EXPECT_EQ(received->header("Content-Type"), "text/plain");
    // An empty value must still be sent as a header; a dropped one would be absent, not equal to
    // an empty string.
    EXPECT_EQ(received->header("X-Empty"), "");
    EXPECT_EQ(received->header("Content-Length"), std::to_string(body.size()));
    // A large body must not wait for "100 Continue".
    EXPECT_FALSE(received->header("Expect"));
}

// The transfers run one after another, so three equal thread ids show that the session keeps its
// thread between transfers and does not start one for each.
TEST_F(URLSessionTest, CompletionsRunOnOneBackgroundThread) {
    service.scriptDefault(Reply::answer(200, "{}"));
    std::vector<std::thread::id> threads;
    for (const char* target : {"/a", "/b", "/c"}) {
        const auto outcome = run(request(target));
        ASSERT_TRUE(outcome);
        threads.push_back(outcome->thread);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
}

TEST_F(URLSessionTest, OnlyPlainHTTPToLiteralAddressesIsLoaded) {
    service.scriptDefault(Reply::answer(200, "{}"));
    const std::string port = std::to_string(service.port());
    // Both addresses carry the service's own port, so an attempt to connect could be noticed
    // there. The zero connection count shows that the refusal comes before any connection.
    for (const std::string& text : {"https://127.0.0.1:" + port + "/tls", "http://localhost:" + port + "/named"}) {
        const auto outcome = run(net::URLRequest(*net::URL::fromString(text)));
        ASSERT_TRUE(outcome) << text;
        ASSERT_TRUE(outcome->result.error) << text;
        EXPECT_EQ(outcome->result.error->code, net::URLErrorCode::unsupportedURL) << text;
    }
    EXPECT_EQ(service.connectionsAccepted(), 0u);
}

// Within its bound every command goes out once; beyond it each one left out
// is told so at once, and none of them holds up a probe.
TEST_F(URLSessionTest, CommandsBeyondTheirBoundAreRefusedAndTheProbeStillGoes) {
    constexpr auto lane = net::boundOf(net::Lane::command);
    // Taken from the lane's own limits, running plus waiting, so the test follows if they change.
    // Transfers numbered below this sum are accepted, and the 28 after them are refused.
    constexpr int bound = int(lane.running + lane.waiting);
    constexpr int beyond = 28;
    // The delay keeps accepted commands occupying their places while the loop submits the rest.
    // With instant answers, places would free up and fewer than 28 would be refused.
    service.scriptDefault(Reply::answer(200, "").after(300ms));
    service.script("/health", Reply::answer(200, ""));
    // Shared with the completions, which run on the session's thread and may still be pending when
    // the test leaves early on a failed assertion.
    auto refused = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < bound + beyond; ++i) {
        auto post = request("/command/" + std::to_string(i));
        post.httpMethod = "POST";
        net::URLSession::shared().resumeDataTask(std::move(post), [refused](const net::TaskResult& result) {
            *refused += result.error && result.error->code == net::URLErrorCode::tooManyTransfers;
        });
    }
    auto probe = request("/health");
    probe.lane = net::Lane::probe;
    const auto probed = run(std::move(probe));
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->result.response->statusCode, 200);
    // Checked as soon as the probe is answered, without a further wait, so the refusals must have
    // been reported by then and not after the queue drained.
    EXPECT_EQ(*refused, beyond);

    // Waits for the last accepted command, which had to queue behind earlier ones. The pause after
    // it gives a refused or repeated command time to show up before counting.
    ASSERT_TRUE(service.waitForRequest("/command/" + std::to_string(bound - 1), 0, 10s));
    std::this_thread::sleep_for(400ms);
    std::map<std::string, int> received;
    for (const auto& recorded : service.requests()) ++received[recorded.target];
    for (int i = 0; i < bound + beyond; ++i) {
        // Looking up a target that never arrived yields 0, so refused commands need no separate
        // check, and a command sent twice fails as well.
        EXPECT_EQ(received["/command/" + std::to_string(i)], i < bound ? 1 : 0) << i;
    }
}

TEST_F(URLSessionTest, EndingASessionDropsWhatIsInFlight) {
    service.script("/held", Reply::hang());
    auto called = std::make_shared<std::atomic<bool>>(false);
    {
        // A session of its own, because the test is about its destruction; the shared one has to
        // go on serving the other tests.
        net::URLSession session;
        session.resumeDataTask(request("/held"), [called](const net::TaskResult&) { *called = true; });
        // The request must have reached the service before the scope ends, or the session would be
        // destroyed with nothing in flight.
        ASSERT_TRUE(service.waitForRequest("/held", 0, 5s));
    }
    // Destruction drops the completion without calling it, not even with an error. The disconnect
    // checked next shows that the connection was closed as well.
    EXPECT_FALSE(*called);
    EXPECT_TRUE(service.waitForDisconnect("/held", 0, 5s));
}

}  // namespace
