#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(
    Answers, Watchdog,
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

}  // namespace
