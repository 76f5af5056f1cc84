// Reads follow redirects within the service's own origin and nowhere else;
// commands follow none.
#include "service/health_probe.h"
#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

const std::string movedBody = R"({"masking":true})";

enum class Where { samePath, relativePath, otherPort, otherPortNoScheme, otherHostName, otherScheme };

struct RedirectCase {
    std::string name;
    int status;
    Where where;
};

void PrintTo(const RedirectCase& value, std::ostream* out) { *out << value.name; }

bool staysAtOrigin(Where where) { return where == Where::samePath || where == Where::relativePath; }

class Redirects : public ServiceFixture, public testing::WithParamInterface<RedirectCase> {
protected:
    // Both listeners serve the same good body at /moved, so a redirect wrongly followed to the
    // other port would look like a success and fail the test.
    void SetUp() override {
        for (auto* listener : {&service, &elsewhere}) {
            listener->script("/moved", Reply::json(movedBody));
            listener->scriptDefault(Reply::answer(404, ""));
        }
        const auto& c = GetParam();
        for (const char* target : {"/health", "/tray/status", "/tray/settings"}) {
            service.script(target, Reply::redirect(c.status, location(c.where)));
        }
    }

    std::string location(Where where) const {
        const std::string port = std::to_string(service.port());
        switch (where) {
        case Where::samePath: return service.base() + "/moved";
        // Resolves to /moved from each scripted target: /tray/status drops its tray segment, and
        // for /health the surplus ".." is discarded at the root.
        case Where::relativePath: return "../moved";
        case Where::otherPort: return elsewhere.base() + "/moved";
        case Where::otherPortNoScheme: return "//127.0.0.1:" + std::to_string(elsewhere.port()) + "/moved";
        // Same port, different host text. If this were followed, the request could reach the
        // original service, so the /moved count has to catch it rather than the count at
        // elsewhere.
        case Where::otherHostName: return "http://localhost:" + port + "/moved";
        case Where::otherScheme: return "https://127.0.0.1:" + port + "/moved";
        }
        return {};
    }

    // Listens on its own port, so a location here differs from the service's origin only by port.
    // Its connection count exposes even a connection that carried no request.
    support::ScriptedService elsewhere;
};

TEST_P(Redirects, ReadsFollowWithinTheOriginOnlyAndCommandsNever) {
    const auto& c = GetParam();
    const bool followed = staysAtOrigin(c.where);

    ProbeVerdict verdict;
    service::startHealthProbe(service.base(), verdict.callback());
    // An unfollowed redirect leaves the probe with a 3xx status, which is not 200 and so counts as
    // unhealthy. A followed one ends at the 200 of /moved.
    EXPECT_EQ(verdict.unhealthyWithin(std::chrono::seconds(5)), !followed);
    const auto snapshot = client.getJSON(service::statusPath);
    EXPECT_EQ(snapshot.has_value(), followed);
    client.post("/tray/settings");
    ASSERT_TRUE(service.waitForRequest("/tray/settings", 0, 5s));
    // The post does not wait for its answer, so a wrongly followed redirect could arrive after the
    // command itself. The pause lets it show up before the requests are counted.
    std::this_thread::sleep_for(300ms);

    std::size_t moved = 0;
    for (const auto& request : service.requests()) {
        if (request.target != "/moved") continue;
        ++moved;
        EXPECT_EQ(request.method, "GET");
    }
    // The count is what exposes a followed command: after a 301, 302 or 303 a client may turn POST
    // into GET, which the method check above would accept.
    EXPECT_EQ(moved, followed ? 2u : 0u) << "the probe and the read, not the command";
    EXPECT_EQ(requestCount("/tray/settings"), 1u);
    EXPECT_EQ(elsewhere.connectionsAccepted(), 0u) << "nothing is sent to another address";
}

// Each status that appears with an outside location also appears with an inside one, so a refusal
// there comes from the location and not from the status.
INSTANTIATE_TEST_SUITE_P(Locations, Redirects,
                         testing::Values(RedirectCase{"Moved301SameOrigin", 301, Where::samePath},
                                         RedirectCase{"Found302SameOrigin", 302, Where::samePath},
                                         RedirectCase{"SeeOther303Relative", 303, Where::relativePath},
                                         RedirectCase{"Temporary307SameOrigin", 307, Where::samePath},
                                         RedirectCase{"Permanent308Relative", 308, Where::relativePath},
                                         RedirectCase{"Moved301OtherPort", 301, Where::otherPort},
                                         RedirectCase{"Found302OtherPort", 302, Where::otherPort},
                                         RedirectCase{"Temporary307OtherPortNoScheme", 307, Where::otherPortNoScheme},
                                         RedirectCase{"Permanent308OtherPort", 308, Where::otherPort},
                                         RedirectCase{"Found302HostByName", 302, Where::otherHostName},
                                         RedirectCase{"Temporary307OtherScheme", 307, Where::otherScheme}),
                         [](const auto& info) { return info.param.name; });

using RedirectHops = ServiceFixture;

// The chain from /hop/1 to /hop/6 takes five redirects and succeeds. The loop is cut off after the
// first request and five followed redirects, which makes six requests; the sixth redirect is not
// followed.
TEST_F(RedirectHops, FiveAreFollowedAndASixthFails) {
    for (int hop = 1; hop <= 5; ++hop) {
        service.script("/hop/" + std::to_string(hop), Reply::redirect(302, "/hop/" + std::to_string(hop + 1)));
    }
    service.script("/hop/6", Reply::json(movedBody));
    service.script("/loop", Reply::redirect(307, "/loop"));

    EXPECT_TRUE(client.getJSON("/hop/1"));
    EXPECT_FALSE(client.getJSON("/loop"));
    EXPECT_EQ(requestCount("/loop"), 6u);
}

// Either 600 ms answer would fit in the read's time by itself, but together they need 1.2 s. The
// read must end at about 1.1 s, with 0.25 s allowed for scheduling, so a hop does not restart the
// clock.
TEST_F(RedirectHops, AllInsideTheReadsOneTimeOut) {
    service.script("/slow/1", Reply::redirect(302, "/slow/2").after(600ms));
    service.script("/slow/2", Reply::json(movedBody).after(600ms));
    const auto start = support::Clock::now();
    EXPECT_FALSE(client.getJSON("/slow/1"));
    EXPECT_LT(secondsSince(start), 1.1 + 0.25);
}

// With nowhere to go, the 302 is treated as the final answer, and its JSON body is read as for any
// other status.
TEST_F(RedirectHops, ARedirectWithoutLocationIsTheAnswer) {
    service.script("/tray/status", Reply::answer(302, movedBody));
    EXPECT_TRUE(client.getJSON(service::statusPath));
}

}  // namespace
