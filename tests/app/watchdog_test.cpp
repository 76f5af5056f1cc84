#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "platform/net/url_session.h"

#include "support/tray_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

struct HealthCase {
    const char* name;
    Reply reply;
    bool terminates;
};

class Watchdog : public support::TrayFixture, public ::testing::WithParamInterface<HealthCase> {};

TEST_P(Watchdog, OneProbeDecides) {
    service.script("/tray/status", Reply::json("{}"));
    service.script("/health", GetParam().reply);
    launch();
    runLoop().advance(3.0);
    ASSERT_TRUE(service.waitForRequest("/health", 0, support::networkLimit));
    if (GetParam().terminates) {
        EXPECT_TRUE(terminates(3000ms));
        EXPECT_EQ(desktop->terminateCalls, 1);
    } else {
        // Longer than the probe's own time-out: nothing comes.
        EXPECT_FALSE(terminates(1800ms));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Watchdog,
                         ::testing::Values(HealthCase{"ok_empty", Reply::answer(200, ""), false},
                                           HealthCase{"ok_not_json", Reply::answer(200, "<html>up</html>"), false},
                                           HealthCase{"ok_json", Reply::json(R"({"ok":true})"), false},
                                           HealthCase{"no_content", Reply::answer(204, ""), true},
                                           HealthCase{"not_found", Reply::answer(404, "{}"), true},
                                           HealthCase{"server_error", Reply::answer(500, "{}"), true},
                                           HealthCase{"closed", Reply::close(), true},
                                           HealthCase{"reset", Reply::reset(), true},
                                           HealthCase{"late", Reply::answer(200, "").after(1600ms), true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ticks that an open menu held back fire together; their probes are one
// probe, so however many there are, none is refused and read as a failure.
class WatchdogProbes : public support::TrayFixture {};

TEST_F(WatchdogProbes, ProbesAskedForWhileOneIsUnderWayAreSkipped) {
    service.script("/tray/status", Reply::json("{}"));
    service.script("/health", Reply::answer(200, "").after(300ms));
    launch();
    for (int i = 0; i < 30; ++i) delegate->pingMain();
    EXPECT_FALSE(terminates(1800ms));
    EXPECT_EQ(std::ranges::count(service.requests(), "/health", &support::RecordedRequest::target), 1);
    delegate->pingMain();
    EXPECT_TRUE(service.waitForRequest("/health", 1, support::networkLimit))
        << "the next probe goes once one has ended";
}

}  // namespace

struct TeardownCase {
    const char* name;
    std::chrono::milliseconds answerAfter;
};

// What this catches, a completion reaching into the application after it has
// gone, shows only as a report of the sanitizer builds that scripts/test runs.
class WatchdogTeardownUnderSanitizer : public support::TrayFixture,
                                       public ::testing::WithParamInterface<TeardownCase> {};

// One thread runs every completion, in the order the answers come: once a
// later answer's completion has run, the probe's has too.
void waitForCompletionsOfAnswersBefore(support::ScriptedService& service, std::chrono::milliseconds after) {
    service.script("/later", Reply::answer(200, "").after(after));
    auto url = net::URL::fromString(service.base() + "/later");
    ASSERT_TRUE(url);
    auto done = std::make_shared<std::promise<void>>();
    net::URLSession::shared().resumeDataTask(net::URLRequest(std::move(*url)),
                                             [done](const net::TaskResult&) { done->set_value(); });
    EXPECT_EQ(done->get_future().wait_for(support::networkLimit), std::future_status::ready);
}

TEST_P(WatchdogTeardownUnderSanitizer, AProbeThatCompletesAsTheApplicationEndsDoesNothing) {
    service.script("/tray/status", Reply::json("{}"));
    service.script("/health", Reply::answer(500, "").after(GetParam().answerAfter));
    launch();
    runLoop().advance(3.0);
    ASSERT_TRUE(service.waitForRequest("/health", 0, support::networkLimit));
    delegate.reset();
    app.reset();
    waitForCompletionsOfAnswersBefore(service, GetParam().answerAfter + 300ms);
}

INSTANTIATE_TEST_SUITE_P(Moments, WatchdogTeardownUnderSanitizer,
                         ::testing::Values(TeardownCase{"during", 0ms}, TeardownCase{"after", 200ms}),
                         [](const auto& info) { return std::string(info.param.name); });
