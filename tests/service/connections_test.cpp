// How reads and commands use connections against a service that keeps them
// alive, closes them when idle, and drops requests it has read.
#include <future>
#include <thread>

#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Clock;
using support::Reply;

const std::string statusBody = R"({"masking":true})";

class Connections : public ServiceFixture {
protected:
    Connections() {
        service.script("/tray/status", Reply::json(statusBody));
        service.script("/health", Reply::answer(200, ""));
        service.scriptDefault(Reply::answer(200, ""));
    }

    std::vector<support::RecordedRequest> recordedTo(std::string_view target) const {
        std::vector<support::RecordedRequest> found;
        for (auto& request : service.requests()) {
            if (request.target == target) found.push_back(std::move(request));
        }
        return found;
    }

    // count reads at once, each held a moment by the service, so that each
    // has a connection of its own.
    void readAtOnce(int count) {
        for (int i = 0; i < count; ++i) service.scriptNext("/tray/status", Reply::json(statusBody).after(100ms));
        std::vector<std::future<std::optional<service::JSONObject>>> reads;
        reads.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            reads.push_back(std::async(std::launch::async, [this] { return client.getJSON(service::statusPath); }));
        }
        for (auto& read : reads) EXPECT_TRUE(read.get());
    }
};

TEST_F(Connections, ReadsReuseAnIdleConnection) {
    ASSERT_TRUE(client.getJSON(service::statusPath));
    ASSERT_TRUE(client.getJSON(service::statusPath));
    const auto reads = recordedTo("/tray/status");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].connection, reads[0].connection);
    EXPECT_EQ(reads[1].onConnection, 1u);
}

struct PoolCase {
    std::string name;
    int clicksBefore;
    int readsAtOnce;
};

void PrintTo(const PoolCase& value, std::ostream* out) { *out << value.name; }

class DroppedCommand : public Connections, public testing::WithParamInterface<PoolCase> {};

// A service that reads a command and closes without an answer gets it once:
// on a connection of its own, never on a kept one, never again.
TEST_P(DroppedCommand, ReachesTheServiceOnce) {
    const auto& [name, clicksBefore, readsAtOnce] = GetParam();
    for (int i = 0; i < clicksBefore; ++i) client.post("/tray/settings");
    if (clicksBefore > 0) {
        ASSERT_TRUE(service.waitForRequest("/tray/settings", clicksBefore - 1, 5s));
    }
    readAtOnce(readsAtOnce);
    ASSERT_TRUE(client.getJSON(service::statusPath));

    service.script("/tray/pause", Reply::close());
    client.post("/tray/pause");
    ASSERT_TRUE(service.waitForRequest("/tray/pause", 0, 5s));
    std::this_thread::sleep_for(500ms);
    const auto commands = recordedTo("/tray/pause");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].onConnection, 0u);
    for (const auto& request : service.requests()) {
        if (request.target != "/tray/pause") {
            EXPECT_NE(request.connection, commands[0].connection) << request.target;
        }
    }
    const auto settings = recordedTo("/tray/settings");
    EXPECT_EQ(settings.size(), std::size_t(clicksBefore));
    for (const auto& command : settings) EXPECT_EQ(command.onConnection, 0u);
    EXPECT_TRUE(client.getJSON(service::statusPath)) << "the kept connections still serve reads";
}

INSTANTIATE_TEST_SUITE_P(KeptConnections, DroppedCommand,
                         testing::Values(PoolCase{"OneKept", 0, 1}, PoolCase{"TwoKept", 0, 2},
                                         PoolCase{"AfterTwelveClicksAndEightReads", 12, 8}),
                         [](const auto& info) { return info.param.name; });

struct IdleCase {
    std::string name;
    std::optional<double> idleLimit;  // the service's, in seconds
    double pause;                     // between the two reads, in seconds
    std::vector<Reply> droppedFirst;  // for the second read, before it is answered
    bool secondAnswered;
    std::size_t statusRequests;
};

void PrintTo(const IdleCase& value, std::ostream* out) { *out << value.name; }

class KeptConnectionEnds : public Connections, public testing::WithParamInterface<IdleCase> {};

// A read on a kept connection that ended before any byte of its answer goes
// once more on a fresh connection, inside its one time-out; never twice.
TEST_P(KeptConnectionEnds, TheNextReadGoesOnAFreshOneAtMostOnce) {
    const auto& c = GetParam();
    if (c.idleLimit) service.closeIdleAfter(support::Seconds(*c.idleLimit));
    ASSERT_TRUE(client.getJSON(service::statusPath));
    std::this_thread::sleep_for(support::Seconds(c.pause));
    for (const auto& reply : c.droppedFirst) service.scriptNext("/tray/status", reply);

    const auto start = Clock::now();
    EXPECT_EQ(client.getJSON(service::statusPath).has_value(), c.secondAnswered);
    EXPECT_LT(secondsSince(start), 1.1 + 0.25);
    std::this_thread::sleep_for(200ms);
    const auto reads = recordedTo("/tray/status");
    EXPECT_EQ(reads.size(), c.statusRequests);
    if (c.secondAnswered) {
        EXPECT_EQ(reads.back().onConnection, 0u) << "answered on a fresh connection";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Service, KeptConnectionEnds,
    testing::Values(
        IdleCase{"ClosedWhileIdle", 0.05, 0.3, {}, true, 2},
        IdleCase{"ClosedRightAfterItsAnswer", 0.0, 0.0, {}, true, 2},
        IdleCase{"ReadDroppedOnTheKeptOne", std::nullopt, 0.0, {Reply::close()}, true, 3},
        IdleCase{"ReadResetOnTheKeptOne", std::nullopt, 0.0, {Reply::reset()}, true, 3},
        IdleCase{"DroppedOnTheFreshOneToo", std::nullopt, 0.0, {Reply::close(), Reply::close()}, false, 3},
        IdleCase{"FreshOneNeverAnswers", std::nullopt, 0.0, {Reply::close(), Reply::hang()}, false, 3},
        IdleCase{"AnswerBegunThenCut", std::nullopt, 0.0, {Reply::json(statusBody).resetAfter(3)}, false, 2}),
    [](const auto& info) { return info.param.name; });

TEST_F(Connections, AnAnswerThatClosesIsNotKept) {
    service.scriptNext("/tray/status", Reply::answer(200, statusBody, {{"Connection", "close"}}));
    ASSERT_TRUE(client.getJSON(service::statusPath));
    ASSERT_TRUE(client.getJSON(service::statusPath));
    const auto reads = recordedTo("/tray/status");
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_NE(reads[1].connection, reads[0].connection);
}

}  // namespace
