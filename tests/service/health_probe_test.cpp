/*
 * Starts the health probe against a scripted service, or an address where nothing listens, and
 * checks whether it calls its callback. ProbeVerdict turns the callback's lifetime into a result:
 * true if it was called before being released, false if released uncalled, and no value if still
 * held at the limit. A probe that never finishes therefore fails both kinds of case.
 */
#include "service/health_probe.h"
#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

struct ProbeCase {
    std::string name;
    std::optional<Reply> reply;  // absent: nothing listens
    bool unhealthy;
};

void PrintTo(const ProbeCase& value, std::ostream* out) { *out << value.name; }

class HealthProbe : public ServiceFixture, public testing::WithParamInterface<ProbeCase> {};

TEST_P(HealthProbe, OnlyStatus200KeepsTheTrayRunning) {
    const auto& [name, reply, unhealthy] = GetParam();
    std::string base = clientOfAbsentService().base();
    if (reply) {
        service.script("/health", *reply);
        base = service.base();
    }
    ProbeVerdict verdict;
    service::startHealthProbe(base, verdict.callback());
    EXPECT_EQ(verdict.unhealthyWithin(4s), unhealthy);
    if (reply) {
        // The verdict is already in, so the request must have been recorded and no wait is
        // allowed.
        const auto received = service.waitForRequest("/health", 0, 0s);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->method, "GET");
        EXPECT_EQ(received->body, "");
        EXPECT_FALSE(received->header("Content-Type"));
    }
}

// Status alone decides: a 500 whose body says ok is unhealthy, 204 is too, and a 200 with HTML is
// healthy.
INSTANTIATE_TEST_SUITE_P(Answers, HealthProbe,
                         testing::Values(ProbeCase{"OkEmpty", Reply::answer(200, ""), false},
                                         ProbeCase{"OkNotJSON", Reply::answer(200, "<html>fine</html>"), false},
                                         ProbeCase{"OkTrickled", Reply::answer(200, "ok").bytewise(), false},
                                         ProbeCase{"NoContent", Reply::answer(204, ""), true},
                                         ProbeCase{"NotFound", Reply::answer(404, ""), true},
                                         ProbeCase{"ServerError", Reply::json("{\"status\":\"ok\"}", 500), true},
                                         ProbeCase{"Refused", std::nullopt, true},
                                         ProbeCase{"Closed", Reply::close(), true},
                                         ProbeCase{"Reset", Reply::reset(), true},
                                         ProbeCase{"TooLate", Reply::answer(200, "").after(1.6s), true}),
                         [](const auto& info) { return info.param.name; });

// The trailing space spoils the address. With a zero wait, the callback must be released,
// uncalled, by the time the start call's statement ends.
TEST(HealthProbeAddress, UnformableAddressProbesNothing) {
    ProbeVerdict verdict;
    service::startHealthProbe("http://127.0.0.1:3036 ", verdict.callback());
    EXPECT_EQ(verdict.unhealthyWithin(0s), false);
}

}  // namespace
