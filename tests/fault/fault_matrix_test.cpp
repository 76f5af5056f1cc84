// Whatever the service does, the tray holds the main thread no longer than a
// status read's bound, shows the titles the answer allows, lets the watchdog
// decide by the health answer alone, and still sends commands. Run the binary
// directly to get the whole matrix printed as one table.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "support/tray_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

constexpr double readBound = 1.1;
constexpr double tolerance = 0.25;

// Under a sanitizer the time bounds say nothing; the outcomes still must hold.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool timed = false;
#else
constexpr bool timed = true;
#endif

struct FaultCase {
    const char* name;
    std::optional<Reply> status;  // absent: nothing listens
    Reply health;
    const char* maskingTitle;
    bool terminates;
};

struct Outcome {
    std::string name;
    double launchHold = 0, rebuildHold = 0, tickHold = 0;
    std::string title;
    bool terminated = false;
    bool commandSent = false;
    bool asExpected = false;
};

std::mutex outcomesMutex;
std::vector<Outcome> outcomes;

class MatrixPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        std::lock_guard lock(outcomesMutex);
        std::printf("\n| fault | launch hold s | rebuild hold s | tick hold s | first title | watchdog | command | ok |\n");
        std::printf("|---|---|---|---|---|---|---|---|\n");
        for (const auto& o : outcomes) {
            std::printf("| %s | %.3f | %.3f | %.3f | %s | %s | %s | %s |\n", o.name.c_str(), o.launchHold, o.rebuildHold,
                        o.tickHold, o.title.c_str(), o.terminated ? "terminates" : "stays",
                        o.commandSent ? "sent" : "-", o.asExpected ? "yes" : "NO");
        }
    }
};

const auto* printer = ::testing::AddGlobalTestEnvironment(new MatrixPrinter);

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string nested(std::size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string body;
    body.reserve(depth * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < depth; ++i) body += open;
    body += inner;
    for (std::size_t i = 0; i < depth; ++i) body += close;
    return body;
}

const std::string resumeBody = R"({"masking":false,"credential_probe_active":false})";
const Reply healthy = Reply::answer(200, "");
constexpr const char* pause = support::titles::pauseMasking;
constexpr const char* resume = support::titles::resumeMasking;

class FaultMatrix : public support::TrayFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultMatrix, TrayStaysResponsiveAndRight) {
    const auto& c = GetParam();
    Outcome outcome;
    outcome.name = c.name;
    service.script("/health", c.health);
    service.script("/tray/settings", Reply::json("{}"));
    if (c.status) {
        service.script("/tray/status", *c.status);
    } else {
        service.stop();
    }

    auto start = std::chrono::steady_clock::now();
    launch();
    outcome.launchHold = secondsSince(start);

    start = std::chrono::steady_clock::now();
    delegate->rebuild(menu());
    outcome.rebuildHold = secondsSince(start);
    outcome.title = menu().items().front().title();

    ASSERT_TRUE(menu().choose(support::titles::settings));
    outcome.commandSent = c.status && service.waitForRequest("/tray/settings", 0, support::networkLimit);

    start = std::chrono::steady_clock::now();
    runLoop().advance(3.0);
    outcome.tickHold = secondsSince(start);
    outcome.terminated = terminates(c.terminates ? 3000ms : 1800ms);

    if (timed) {
        EXPECT_LE(outcome.launchHold, readBound + tolerance);
        EXPECT_LE(outcome.rebuildHold, readBound + tolerance);
        EXPECT_LE(outcome.tickHold, readBound + tolerance);
    }
    EXPECT_EQ(outcome.title, c.maskingTitle);
    EXPECT_EQ(menu().titles().size(), 9u);
    EXPECT_EQ(outcome.terminated, c.terminates);
    if (c.status) {
        EXPECT_TRUE(outcome.commandSent);
    }
    outcome.asExpected = !::testing::Test::HasFailure();
    std::lock_guard lock(outcomesMutex);
    outcomes.push_back(outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrix,
    ::testing::Values(
        FaultCase{.name = "refuses", .status = std::nullopt, .health = healthy, .maskingTitle = pause, .terminates = true},
        FaultCase{.name = "never_answers", .status = Reply::hang(), .health = Reply::hang(), .maskingTitle = pause, .terminates = true},
        FaultCase{.name = "answers_after_0_5s", .status = Reply::json(resumeBody).after(0.5s), .health = Reply::answer(200, "").after(0.5s), .maskingTitle = resume, .terminates = false},
        FaultCase{.name = "answers_after_1_05s", .status = Reply::json(resumeBody).after(1.05s), .health = Reply::answer(200, "").after(1.05s), .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "answers_after_1_2s", .status = Reply::json(resumeBody).after(1.2s), .health = Reply::answer(200, "").after(1.2s), .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "answers_after_2s", .status = Reply::json(resumeBody).after(2s), .health = Reply::answer(200, "").after(2s), .maskingTitle = pause, .terminates = true},
        FaultCase{.name = "status_204", .status = Reply::answer(204, ""), .health = Reply::answer(204, ""), .maskingTitle = pause, .terminates = true},
        FaultCase{.name = "status_404_plain", .status = Reply::answer(404, "not here"), .health = Reply::answer(404, "not here"), .maskingTitle = pause, .terminates = true},
        FaultCase{.name = "status_404_json", .status = Reply::answer(404, resumeBody), .health = Reply::answer(404, "{}"), .maskingTitle = resume, .terminates = true},
        FaultCase{.name = "status_500_plain", .status = Reply::answer(500, "oops"), .health = Reply::answer(500, "oops"), .maskingTitle = pause, .terminates = true},
        FaultCase{.name = "status_500_json", .status = Reply::answer(500, resumeBody), .health = Reply::answer(500, "{}"), .maskingTitle = resume, .terminates = true},
        FaultCase{.name = "empty_body", .status = Reply::answer(200, ""), .health = healthy, .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "json_array", .status = Reply::json("[]"), .health = Reply::json("[]"), .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "json_scalar", .status = Reply::json("false"), .health = Reply::json("false"), .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "invalid_utf8", .status = Reply::json("{\"masking\":false,\"x\":\"\xff\xfe\"}"), .health = Reply::answer(200, "\xff"), .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "truncated_body", .status = Reply::answer(200, resumeBody, {{"Content-Length", "400"}}), .health = healthy, .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "body_50MB", .status = Reply::json(std::string(50u << 20, ' ') + resumeBody), .health = healthy, .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "array_nested_1e6", .status = Reply::json(nested(1000000, "[", "", "]")), .health = healthy, .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "object_nested_1e6", .status = Reply::json("{\"masking\":false,\"n\":" + nested(1000000, "{\"a\":", "1", "}") + "}"), .health = healthy, .maskingTitle = resume, .terminates = false},
        FaultCase{.name = "byte_at_a_time", .status = Reply::json(resumeBody).bytewise(), .health = Reply::answer(200, "{}").bytewise(), .maskingTitle = resume, .terminates = false},
        FaultCase{.name = "reset_mid_body", .status = Reply::json(resumeBody).resetAfter(10), .health = Reply::answer(200, "{}").resetAfter(1), .maskingTitle = pause, .terminates = false},
        FaultCase{.name = "closes_at_once", .status = Reply::close(), .health = Reply::close(), .maskingTitle = pause, .terminates = true},
        FaultCase{.name = "resets_at_once", .status = Reply::reset(), .health = Reply::reset(), .maskingTitle = pause, .terminates = true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultMatrix, HungConnectionsDoNotHoldBackLaterReadsOrCommands) {
    service.script("/tray/status", Reply::hang());
    service.script("/tray/settings", Reply::json("{}"));
    service.script("/health", healthy);
    launch();
    for (int i = 0; i < 4; ++i) {
        const auto start = std::chrono::steady_clock::now();
        delegate->rebuild(menu());
        if (timed) {
            EXPECT_LE(secondsSince(start), readBound + tolerance);
        }
        delegate->showSettings();
    }
    EXPECT_TRUE(service.waitForRequest("/tray/settings", 3, support::networkLimit));
    EXPECT_EQ(menu().items().front().title(), pause);
}

}  // namespace
