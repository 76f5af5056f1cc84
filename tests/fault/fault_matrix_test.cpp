// Whatever the service does, the tray holds the main thread no longer than a
// status read's bound, shows the titles the answer allows, lets the watchdog
// decide by the health answer alone, and still sends commands. Run the binary
// directly to get the whole matrix printed as one table.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "support/sanitized.h"
#include "support/tray_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

// Both in seconds. The hold checks compare against their sum, 1.35, so scheduling delays of up to
// a quarter of a second do not fail a case.
constexpr double readBound = 1.1;
constexpr double tolerance = 0.25;

// Sanitizers slow the code down, so the hold times are not checked under them; titles, watchdog
// and commands still are.
constexpr bool timed = !support::underSanitizer;

// What the watchdog does against a fault.
enum class Watchdog { staysUp, endsTray };
using enum Watchdog;

// One row of the matrix: how the service answers the two reads, and the first menu title and
// watchdog decision that must follow. Without a status the service is stopped, so the health reply
// is never served either.
struct FaultCase {
    const char* name;
    std::optional<Reply> status;  // absent: nothing listens
    Reply health;
    const char* maskingTitle;
    Watchdog watchdog;
};

struct Outcome {
    std::string name;
    double launchHold = 0, rebuildHold = 0, tickHold = 0;
    std::string title;
    bool terminated = false;
    bool commandSent = false;
    bool asExpected = false;
    double peakGrowthMiB = 0, cpuSeconds = 0;
};

// Guards outcomes, which the cases fill and MatrixPrinter reads after them.
std::mutex outcomesMutex;
std::vector<Outcome> outcomes;

class MatrixPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        std::lock_guard lock(outcomesMutex);
        std::printf(
            "\n| fault | launch hold s | rebuild hold s | tick hold s | first title | watchdog | command | peak MiB | "
            "CPU s "
            "| ok |\n");
        std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
        for (const auto& o : outcomes) {
            std::printf("| %s | %.3f | %.3f | %.3f | %s | %s | %s | +%.1f | %.2f | %s |\n", o.name.c_str(),
                        o.launchHold, o.rebuildHold, o.tickHold, o.title.c_str(), o.terminated ? "terminates" : "stays",
                        o.commandSent ? "sent" : "-", o.peakGrowthMiB, o.cpuSeconds, o.asExpected ? "yes" : "NO");
        }
    }
};

// The variable exists for its initialiser, which registers the printer before main() runs the
// tests. GoogleTest owns the environment and deletes it.
const auto* printer = ::testing::AddGlobalTestEnvironment(new MatrixPrinter);

// The steady clock keeps a change of the system time out of the measured holds.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's figures over one case: the peak of its resident memory above
// where the case began, and its CPU time. The scripted service runs in the
// same process; its copy of a body counts from before the case.
class ProcessFigures {
public:
    ProcessFigures() : startKiB_(statusKiB("VmRSS:")), startCPU_(cpuSeconds()) {
        // Linux starts the peak (VmHWM) again from the present size.
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    double peakGrowthMiB() const { return double(statusKiB("VmHWM:") - startKiB_) / 1024.0; }
    double cpuSecondsSince() const { return cpuSeconds() - startCPU_; }

private:
    static long statusKiB(const std::string& field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with(field)) return std::stol(line.substr(field.size()));
        return 0;
    }
    static double cpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    long startKiB_;
    double startCPU_;
};

// nested(2, "[", "", "]") gives "[[]]", and nested(2, "{\"a\":", "1", "}") gives {"a":{"a":1}}.
// The size is reserved up front because the cases ask for a depth of a million.
std::string nested(std::size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
    std::string body;
    body.reserve(depth * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < depth; ++i) body += open;
    body += inner;
    for (std::size_t i = 0; i < depth; ++i) body += close;
    return body;
}

// Masking is off here, so a tray that has read this body offers to resume. Without a usable answer
// it shows the pause title, which is why "resume" in a case proves that the body was understood.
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

    const ProcessFigures figures;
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
    outcome.terminated = terminates(c.watchdog == endsTray ? 3000ms : 1800ms);
    outcome.peakGrowthMiB = figures.peakGrowthMiB();
    outcome.cpuSeconds = figures.cpuSecondsSince();

    if (timed) {
        EXPECT_LE(outcome.launchHold, readBound + tolerance);
        EXPECT_LE(outcome.rebuildHold, readBound + tolerance);
        EXPECT_LE(outcome.tickHold, readBound + tolerance);
    }
    // Instrumented, a body of megabytes may take longer to parse than the
    // read's bound, which covers the parse: the default title is then right.
    const bool mayOutlastTheBound = !timed && c.status && c.status->body.size() > (std::size_t{1} << 20);
    if (!mayOutlastTheBound || outcome.title != support::titles::pauseMasking) {
        EXPECT_EQ(outcome.title, c.maskingTitle);
    }
    EXPECT_EQ(menu().titles().size(), 9u);
    EXPECT_EQ(outcome.terminated, c.watchdog == endsTray);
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
        FaultCase{"refuses", std::nullopt, healthy, pause, endsTray},
        FaultCase{"never_answers", Reply::hang(), Reply::hang(), pause, endsTray},
        FaultCase{"answers_after_0_5s", Reply::json(resumeBody).after(0.5s), Reply::answer(200, "").after(0.5s), resume,
                  staysUp},
        FaultCase{"answers_after_1_05s", Reply::json(resumeBody).after(1.05s), Reply::answer(200, "").after(1.05s),
                  pause, staysUp},
        FaultCase{"answers_after_1_2s", Reply::json(resumeBody).after(1.2s), Reply::answer(200, "").after(1.2s), pause,
                  staysUp},
        FaultCase{"answers_after_2s", Reply::json(resumeBody).after(2s), Reply::answer(200, "").after(2s), pause,
                  endsTray},
        FaultCase{"status_204", Reply::answer(204, ""), Reply::answer(204, ""), pause, endsTray},
        FaultCase{"status_404_plain", Reply::answer(404, "not here"), Reply::answer(404, "not here"), pause, endsTray},
        FaultCase{"status_404_json", Reply::answer(404, resumeBody), Reply::answer(404, "{}"), resume, endsTray},
        FaultCase{"status_500_plain", Reply::answer(500, "oops"), Reply::answer(500, "oops"), pause, endsTray},
        FaultCase{"status_500_json", Reply::answer(500, resumeBody), Reply::answer(500, "{}"), resume, endsTray},
        FaultCase{"empty_body", Reply::answer(200, ""), healthy, pause, staysUp},
        FaultCase{"json_array", Reply::json("[]"), Reply::json("[]"), pause, staysUp},
        FaultCase{"json_scalar", Reply::json("false"), Reply::json("false"), pause, staysUp},
        FaultCase{"invalid_utf8", Reply::json("{\"masking\":false,\"x\":\"\xff\xfe\"}"), Reply::answer(200, "\xff"),
                  pause, staysUp},
        FaultCase{"truncated_body", Reply::answer(200, resumeBody, {{"Content-Length", "400"}}), healthy, pause,
                  staysUp},
        FaultCase{"body_50MB", Reply::json(std::string(50u << 20, ' ') + resumeBody), healthy, pause, staysUp},
        FaultCase{"array_nested_1e6", Reply::json(nested(1000000, "[", "", "]")), healthy, pause, staysUp},
        FaultCase{"object_nested_1e6",
                  Reply::json("{\"masking\":false,\"n\":" + nested(1000000, "{\"a\":", "1", "}") + "}"), healthy,
                  resume, staysUp},
        FaultCase{"brackets_8MiB", Reply::json(nested(std::size_t{4} << 20, "[", "", "]")), healthy, pause, staysUp},
        // Short of the body bound by the object around the brackets.
        FaultCase{"brackets_8MiB_in_object",
                  Reply::json("{\"masking\":false,\"n\":" + nested((std::size_t{4} << 20) - 16, "[", "", "]") + "}"),
                  healthy, resume, staysUp},
        FaultCase{"byte_at_a_time", Reply::json(resumeBody).bytewise(), Reply::answer(200, "{}").bytewise(), resume,
                  staysUp},
        FaultCase{"reset_mid_body", Reply::json(resumeBody).resetAfter(10), Reply::answer(200, "{}").resetAfter(1),
                  pause, staysUp},
        FaultCase{"closes_at_once", Reply::close(), Reply::close(), pause, endsTray},
        FaultCase{"resets_at_once", Reply::reset(), Reply::reset(), pause, endsTray}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST_F may use the parameterised fixture as long as it never calls GetParam(). Each
// round leaves another status read hanging and then sends a command, so a tray that queued behind
// open connections would exceed the bound or lose commands. The title stays the default, as no
// status ever arrives.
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
