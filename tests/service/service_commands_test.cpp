/*
 * Checks what commands and reads put on the wire, byte for byte, and how long a command may stay
 * open. Commands return before they are answered, so each test first waits for the request to
 * reach the scripted service and then inspects the recorded copy. Time-outs are measured from the
 * service's side, as the time between a request's arrival and the client's disconnect.
 */
#include <algorithm>
#include <cctype>
#include <thread>

#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Clock;
using support::Reply;

using ServiceCommands = ServiceFixture;

constexpr service::ServicePath commandPaths[] = {
    "/tray/pause",
    "/tray/resume",
    "/tray/settings",
    "/tray/reveal-mask",
    "/tray/obs-setup",
    "/tray/credential-probe",
    "/tray/credential-probe/stop",
    "/tray/request-recording",
    "/tray/quit",
};

// Header names are case-insensitive and their order is free, so both are normalised before
// comparison. Duplicates are kept, so a header sent twice still makes the lists differ.
std::vector<std::string> lowercaseNames(const support::Headers& headers) {
    std::vector<std::string> names;
    for (const auto& [field, value] : headers) {
        std::string name = field;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ServiceCommands, PostSendsExactlyAnEmptyJSONObject) {
    service.scriptDefault(Reply::answer(200, ""));
    for (const auto path : commandPaths) {
        client.post(path);
        const auto received = service.waitForRequest(path, 0, 5s);
        ASSERT_TRUE(received) << path;
        const std::string requestLine = "POST " + std::string(path) + " HTTP/1.1\r\n";
        EXPECT_EQ(received->raw.substr(0, requestLine.size()), requestLine);
        // The last six bytes are the blank line that ends the head and the two-byte body, so
        // nothing may follow the body.
        EXPECT_EQ(received->raw.substr(received->raw.size() - 6), "\r\n\r\n{}");
        EXPECT_EQ(received->body, "{}");
        EXPECT_EQ(received->header("Content-Type"), "application/json");
        EXPECT_EQ(received->header("Content-Length"), "2");
        // Host and Accept come from the transport; nothing else may be added.
        EXPECT_EQ(lowercaseNames(received->headers),
                  (std::vector<std::string>{"accept", "content-length", "content-type", "host"}))
            << received->raw;
    }
}

TEST_F(ServiceCommands, ReadsSendNoHeaderOfTheirOwn) {
    service.script("/tray/status", Reply::json("{}"));
    ASSERT_TRUE(client.getJSON(service::statusPath));
    // The read has returned with an answer, so its request is already recorded and needs no wait.
    const auto received = service.waitForRequest("/tray/status", 0, 0s);
    ASSERT_TRUE(received);
    const std::string requestLine = "GET /tray/status HTTP/1.1\r\n";
    EXPECT_EQ(received->raw.substr(0, requestLine.size()), requestLine);
    EXPECT_EQ(lowercaseNames(received->headers), (std::vector<std::string>{"accept", "host"})) << received->raw;
    EXPECT_EQ(received->body, "");
}

TEST_F(ServiceCommands, PostEncodesTheGivenBody) {
    struct Case {
        std::optional<service::JSONObject> body;
        std::string sent;
    };
    // An absent body and an empty object both go out as "{}". Keys are sent in sorted order, so
    // count precedes scene. In the last case 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot
    // continue, so the object cannot be encoded and "{}" goes instead.
    const Case cases[] = {
        {std::nullopt, "{}"},
        {service::JSONObject{}, "{}"},
        {service::JSONObject{{"scene", "Main"}, {"count", 2}}, "{\"count\":2,\"scene\":\"Main\"}"},
        {service::JSONObject{{"name", "\xC3\x28"}}, "{}"},
    };
    service.scriptDefault(Reply::answer(200, ""));
    std::size_t index = 0;
    for (const auto& [body, sent] : cases) {
        client.post("/tray/settings", body);
        // All cases use one path, so the index picks the request belonging to this case. Waiting
        // for each before posting the next keeps the order fixed.
        const auto received = service.waitForRequest("/tray/settings", index++, 5s);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->body, sent);
        EXPECT_EQ(received->header("Content-Length"), std::to_string(sent.size()));
    }
}

// Neither a service that never answers nor a refused connection may hold up the caller: two posts
// together get 0.1 s.
TEST_F(ServiceCommands, PostReturnsBeforeAnyAnswer) {
    service.scriptDefault(Reply::hang());
    const auto absent = clientOfAbsentService();
    const service::ServiceClient* clients[] = {&client, &absent};
    for (const auto* target : clients) {
        const auto start = Clock::now();
        target->post("/tray/pause");
        target->post("/tray/obs-setup");
        EXPECT_LT(secondsSince(start), 0.1);
    }
    EXPECT_TRUE(service.waitForRequest("/tray/obs-setup", 0, 5s));
}

// Returns the seconds from the request's arrival to the client's disconnect, or to now if it is
// still connected. The limit also counts from arrival: with 6.5 s, a request noticed 0.1 s late is
// watched for 6.4 s more. If no request comes, -1 fails the callers' lower bounds.
double heldFor(support::ScriptedService& service, std::string_view target, support::Seconds limit) {
    const auto received = service.waitForRequest(target, 0, 5s);
    if (!received) return -1.0;
    const auto left = service.waitForDisconnect(target, 0, limit - (Clock::now() - received->received));
    return std::chrono::duration<double>((left ? *left : Clock::now()) - received->received).count();
}

TEST_F(ServiceCommands, CommandGivesUpAfterFiveSeconds) {
    service.script("/tray/settings", Reply::hang());
    client.post("/tray/settings");
    // The 7 s limit lies beyond the accepted 6 s, so a command that never gives up yields at least
    // 7 and fails.
    const double held = heldFor(service, "/tray/settings", 7s);
    EXPECT_GT(held, 4.8);
    EXPECT_LT(held, 6.0);
}

// The longer time depends on the exact text "obs-setup" anywhere in the path. Different case or an
// underscore in place of the hyphen gets the ordinary 5 s.
TEST(CommandTimeout, LongerWhereverThePathNamesTheSetUp) {
    const struct {
        service::ServicePath path;
        double seconds;
    } cases[] = {
        {"/tray/obs-setup", 15.0},       {"/tray/obs-setup/scenes", 15.0}, {"/obs-setup", 15.0},
        {"/tray/settings", 5.0},         {"/tray/OBS-setup", 5.0},         {"/tray/obs_setup", 5.0},
        {"/tray/credential-probe", 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(service::commandTimeout(c.path), c.seconds);
    }
}

TEST_F(ServiceCommands, ObsSetupIsGivenLonger) {
    // Its 15 s are not waited out: still connected well past the 5 s of the others.
    service.script("/tray/obs-setup", Reply::hang());
    client.post("/tray/obs-setup");
    EXPECT_GE(heldFor(service, "/tray/obs-setup", 6.5s), 6.5);
    // The held time alone could also come from a disconnect right at the limit, so this confirms
    // that the connection is still open.
    EXPECT_FALSE(service.waitForDisconnect("/tray/obs-setup", 0, 0s));
}

}  // namespace
