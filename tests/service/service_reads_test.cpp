/*
 * Checks that a read gives either a usable value or nothing, and always within its time bound. The
 * scripted service refuses, hangs, delays or sends odd bodies, while the tests time the caller and
 * look at what the service recorded. Reads share one session and its completion thread with other
 * transfers, so some tests also check that a blocked or late completion cannot disturb a later
 * read.
 */
#include <thread>

#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Clock;
using support::Reply;

using ServiceReads = ServiceFixture;

TEST_F(ServiceReads, RefusedConnectionIsAbsentAtOnce) {
    const auto absent = clientOfAbsentService();
    const auto start = Clock::now();
    EXPECT_FALSE(absent.getJSON(service::statusPath));
    EXPECT_FALSE(absent.statusBool(service::maskingKey));
    // Two reads in half a second is less than a single read's time-out, so the refusal itself must
    // have ended them.
    EXPECT_LT(secondsSince(start), 0.5);
}

TEST_F(ServiceReads, UnansweredReadGivesUpWithinItsBound) {
    service.script("/tray/status", Reply::hang());
    const auto start = Clock::now();
    EXPECT_FALSE(client.getJSON(service::statusPath));
    const double waited = secondsSince(start);
    // The request's own 1 s time-out usually ends the wait just before the 1.1 s deadline.
    EXPECT_GT(waited, 0.95);
    EXPECT_LT(waited, 1.35);

    const auto received = service.waitForRequest("/tray/status", 0, 0s);
    ASSERT_TRUE(received);
    // The caller giving up is not enough: the transfer must be dropped too, which the service sees
    // as a disconnect about 1 s after the request arrived.
    const auto left = service.waitForDisconnect("/tray/status", 0, 2s);
    ASSERT_TRUE(left);
    const double held = std::chrono::duration<double>(*left - received->received).count();
    EXPECT_GT(held, 0.9);
    EXPECT_LT(held, 1.3);
}

TEST_F(ServiceReads, CompletionAfterTheDeadlineIsIgnored) {
    // A slow completion holds the session's one thread, so the read's own
    // completion can only come after its deadline.
    service.script("/slow-completion", Reply::answer(200, ""));
    net::URLSession::shared().resumeDataTask(net::URLRequest(
                                                 *net::URL::fromString(service.base() + "/slow-completion")),
                                             [](const net::TaskResult&) { std::this_thread::sleep_for(1.5s); });
    ASSERT_TRUE(service.waitForRequest("/slow-completion", 0, 5s));
    // Leaves time for the answer to arrive and its completion to start sleeping, so that the
    // thread is already held when the read begins.
    std::this_thread::sleep_for(50ms);

    service.script("/tray/status", Reply::json("{\"masking\":true}"));
    const auto start = Clock::now();
    EXPECT_FALSE(client.getJSON(service::statusPath));
    const double waited = secondsSince(start);
    // The request's own 1 s time-out cannot be reported while the thread is held, so here the 1.1
    // s deadline ends the wait. That is why the lower bound is higher than for a plain unanswered
    // read.
    EXPECT_GT(waited, 1.05);
    EXPECT_LT(waited, 1.35);

    // Its time ran out before the session could send it: it never goes.
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(service.waitForRequest("/tray/status", 0, 0s));
    // Once the thread is free again, the same client reads normally.
    EXPECT_EQ(client.statusBool(service::maskingKey), true);
}

TEST_F(ServiceReads, LateAnswerChangesNothing) {
    service.script("/tray/status", Reply::json("{\"masking\":true}").after(1.5s));
    const auto start = Clock::now();
    EXPECT_FALSE(client.getJSON(service::statusPath));
    EXPECT_LT(secondsSince(start), 1.35);

    // The first answer is due at 1.5 s, after the read has given up. Waiting until 1.8 s lets it
    // come and go before the script changes, so a true seen below could only be left over from the
    // earlier read.
    std::this_thread::sleep_until(start + 1.8s);
    service.script("/tray/status", Reply::json("{\"masking\":false}"));
    EXPECT_EQ(client.statusBool(service::maskingKey), false);
}

// The two expectations are separate because a valid object can lack a usable masking value: the
// snapshot is then present while the boolean is absent.
struct BodyCase {
    std::string name;
    Reply reply;
    bool snapshotPresent;
    std::optional<bool> masking;
};

void PrintTo(const BodyCase& value, std::ostream* out) { *out << value.name; }

class StatusBodies : public ServiceFixture, public testing::WithParamInterface<BodyCase> {};

TEST_P(StatusBodies, OnlyJSONObjectsAndBooleansCount) {
    const auto& [name, reply, snapshotPresent, masking] = GetParam();
    service.script("/tray/status", reply);
    const auto snapshot = client.getJSON(service::statusPath);
    EXPECT_EQ(snapshot.has_value(), snapshotPresent);
    EXPECT_EQ(client.statusBool(service::maskingKey), masking);
    // No scripted body sets this key, so it must read as absent even where masking has a value.
    EXPECT_EQ(client.statusBool(service::credentialProbeActiveKey), std::nullopt);
    // Index 1 is the second request for the path, which exists only if the boolean read did not
    // reuse the snapshot fetched before it.
    EXPECT_TRUE(service.waitForRequest("/tray/status", 1, 0s)) << "each read asks the service afresh";
}

// The HTTP status plays no part: an object sent with 500 still counts. Strings, null, 1 and
// objects are not converted to booleans. A fault anywhere spoils the whole body, so trailing text
// or a badly encoded name hides a masking value that is itself well formed.
INSTANTIATE_TEST_SUITE_P(
    Answers, StatusBodies,
    testing::Values(BodyCase{"EmptyObject", Reply::json("{}"), true, std::nullopt},
                    BodyCase{"EmptyArray", Reply::json("[]"), false, std::nullopt},
                    BodyCase{"ErrorStatusWithObject", Reply::json("{\"masking\":false}", 500), true, false},
                    BodyCase{"MaskingTrue", Reply::json("{\"masking\":true,\"other\":[1]}"), true, true},
                    BodyCase{"MaskingFalse", Reply::json("{\"masking\":false}"), true, false},
                    BodyCase{"MaskingString", Reply::json("{\"masking\":\"true\"}"), true, std::nullopt},
                    BodyCase{"MaskingNull", Reply::json("{\"masking\":null}"), true, std::nullopt},
                    BodyCase{"MaskingOne", Reply::json("{\"masking\":1}"), true, std::nullopt},
                    BodyCase{"MaskingObject", Reply::json("{\"masking\":{}}"), true, std::nullopt},
                    BodyCase{"TrickledObject", Reply::json("{\"masking\":true}").bytewise(), true, true},
                    BodyCase{"NotJSON", Reply::answer(200, "masking=true"), false, std::nullopt},
                    BodyCase{"EmptyBody", Reply::answer(200, ""), false, std::nullopt},
                    BodyCase{"Scalar", Reply::json("true"), false, std::nullopt},
                    BodyCase{"String", Reply::json("\"masking\""), false, std::nullopt},
                    BodyCase{"TrailingGarbage", Reply::json("{\"masking\":true} x"), false, std::nullopt},
                    BodyCase{"InvalidUTF8", Reply::json("{\"masking\":true,\"name\":\"\xC3\x28\"}"), false,
                             std::nullopt},
                    BodyCase{"ConnectionClosed", Reply::close(), false, std::nullopt},
                    BodyCase{"ConnectionReset", Reply::reset(), false, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// A space, a control character and a line break each make the path unusable, for reads and
// commands alike. The default reply would satisfy any read that did get out, so a request wrongly
// sent would also show as a present value.
TEST_F(ServiceReads, InvalidPathSendsNothing) {
    service.scriptDefault(Reply::json("{\"masking\":true}"));
    for (const service::ServicePath path : {"/tray/sta tus", "/tray/status\x01", "/tray/status\r\nX: y"}) {
        EXPECT_FALSE(client.getJSON(path)) << path;
        client.post(path);
    }
    // A valid read shows that the client still works and leaves one known request. The pause after
    // it gives any wrongly sent command time to arrive before the count.
    ASSERT_TRUE(client.getJSON("/after"));
    std::this_thread::sleep_for(100ms);
    const auto received = service.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/after");
}

}  // namespace
