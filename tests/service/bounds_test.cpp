// The session's bounds against a service that sends what no well-behaved one
// would: framing that never ends, commands taken and never answered,
// connections that change protocol, bodies that are slow to parse.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/net/answer_reader.h"
#include "service_fixture.h"
#include "support/sanitized.h"

namespace {

using namespace std::chrono_literals;
using support::Clock;
using support::Reply;

// The peak resident size since the last reset, which /proc lets a process do
// for itself.
class PeakResident {
public:
    PeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

    std::optional<std::size_t> kiB() const {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
        }
        return std::nullopt;
    }
};

struct Outcome {
    net::TaskResult result;
    Clock::time_point ended;
};

class Bounds : public ServiceFixture {
protected:
    net::URLRequest request(std::string_view target, double timeout, std::string method = "GET") const {
        auto url = net::URL::fromString(service.base() + std::string(target));
        EXPECT_TRUE(url);
        net::URLRequest made(std::move(*url), net::CachePolicy::useProtocolCachePolicy, timeout);
        made.httpMethod = std::move(method);
        return made;
    }

    std::optional<Outcome> run(net::URLRequest request) {
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto future = promise->get_future();
        net::URLSession::shared().resumeDataTask(std::move(request), [promise](net::TaskResult result) {
            promise->set_value(Outcome{std::move(result), Clock::now()});
        });
        if (future.wait_for(10s) != std::future_status::ready) return std::nullopt;
        return future.get();
    }
};

struct FramingCase {
    std::string name;
    std::string head;
    std::string repeated;
};

void PrintTo(const FramingCase& value, std::ostream* out) { *out << value.name; }

class EndlessFraming : public Bounds, public testing::WithParamInterface<FramingCase> {};

// The bytes a parser holds without taking are bounded like a head: the read
// fails as too large at once, and memory stays near where it was.
TEST_P(EndlessFraming, FailsAsTooLargeAtOnceWithinAFewMiB) {
    const auto& framing = GetParam();
    service.script("/tray/status", Reply::endless(framing.head, framing.repeated));
    const PeakResident peak;
    const auto before = peak.kiB();
    ASSERT_TRUE(before);
    const auto started = Clock::now();
    const auto outcome = run(request("/tray/status", 1.0));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->result.error);
    EXPECT_EQ(outcome->result.error->code, net::URLErrorCode::answerTooLarge);
    EXPECT_FALSE(outcome->result.data);
    const std::size_t grewKiB = std::max(*peak.kiB(), *before) - *before;
    std::printf("%s: failed after %.3f s, peak resident grew by %zu KiB\n", framing.name.c_str(),
                std::chrono::duration<double>(outcome->ended - started).count(), grewKiB);
    if (!support::underSanitizer) {
        EXPECT_LT(outcome->ended - started, 500ms) << "long before the time-out";
        EXPECT_LT(grewKiB, std::size_t{16} * 1024) << "KiB above the peak before";
    }
}

const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, EndlessFraming,
    testing::Values(FramingCase{"ChunkExtension", chunkedHead + "5;name=", std::string(4096, 'e')},
                    FramingCase{"Trailers", chunkedHead + "2\r\n{}\r\n0\r\n", "X-Trailer: value\r\n"},
                    FramingCase{"ZerosInAChunkSize", chunkedHead, std::string(4096, '0')},
                    FramingCase{"OneHugeTrailer", chunkedHead + "0\r\nX-Trailer: ", std::string(4096, 't')}),
    [](const auto& info) { return info.param.name; });

struct BurstCase {
    std::string name;
    Reply reply;
    double timeout;
    // Whether each command reaches the service: when it answers, places
    // free in time for every one.
    bool allSent;
};

void PrintTo(const BurstCase& value, std::ostream* out) { *out << value.name; }

class CommandBurst : public Bounds, public testing::WithParamInterface<BurstCase> {};

// A command's time counts from its click, its wait for a place included: it
// never reaches the service, nor ends, later than that.
TEST_P(CommandBurst, EachCommandEndsWithinItsTimeFromTheClick) {
    const auto& burst = GetParam();
    service.scriptDefault(burst.reply);
    constexpr int clicks = 24;
    const auto slack = 100ms;
    const auto timeout = std::chrono::duration_cast<Clock::duration>(support::Seconds(burst.timeout));

    // Shared with the completions, which may come after the test has looked.
    struct Ends {
        std::mutex mutex;
        std::vector<std::optional<Clock::time_point>> at = std::vector<std::optional<Clock::time_point>>(clicks);
    };
    auto ends = std::make_shared<Ends>();
    std::vector<Clock::time_point> clicked(clicks);
    for (int i = 0; i < clicks; ++i) {
        clicked[std::size_t(i)] = Clock::now();
        net::URLSession::shared().resumeDataTask(request("/command/" + std::to_string(i), burst.timeout, "POST"),
                                                 [ends, i](const net::TaskResult&) {
                                                     std::lock_guard lock(ends->mutex);
                                                     ends->at[std::size_t(i)] = Clock::now();
                                                 });
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(timeout + 4 * slack);

    std::lock_guard lock(ends->mutex);
    Clock::duration latestArrival{}, latestEnd{};
    for (int i = 0; i < clicks; ++i) {
        const auto click = clicked[std::size_t(i)];
        if (const auto& ended = ends->at[std::size_t(i)]) latestEnd = std::max(latestEnd, *ended - click);
        if (const auto received = service.waitForRequest("/command/" + std::to_string(i), 0, 0s))
            latestArrival = std::max(latestArrival, received->received - click);
    }
    std::printf("%s: %zu of %d sent; latest arrival %.3f s and latest end %.3f s after its click\n", burst.name.c_str(),
                service.requests().size(), clicks, std::chrono::duration<double>(latestArrival).count(),
                std::chrono::duration<double>(latestEnd).count());
    for (int i = 0; i < clicks; ++i) {
        SCOPED_TRACE("command " + std::to_string(i));
        const auto deadline = clicked[std::size_t(i)] + timeout;
        const auto& ended = ends->at[std::size_t(i)];
        EXPECT_TRUE(ended && *ended < deadline + slack) << "ended late or not at all";
        const auto received = service.waitForRequest("/command/" + std::to_string(i), 0, 0s);
        if (burst.allSent) {
            EXPECT_TRUE(received);
        }
        if (received) {
            EXPECT_LT(received->received, deadline + slack);
        }
    }
    for (const auto& recorded : service.requests()) {
        EXPECT_EQ(requestCount(recorded.target), 1u) << recorded.target;
    }
}

INSTANTIATE_TEST_SUITE_P(Services, CommandBurst,
                         testing::Values(BurstCase{"TakesAndNeverAnswers", Reply::hang(), 0.5, false},
                                         BurstCase{"AnswersAfterAWhile", Reply::answer(200, "").after(100ms), 1.5,
                                                   true}),
                         [](const auto& info) { return info.param.name; });

// Once a connection no longer speaks HTTP it is not kept for the next read.
TEST_F(Bounds, AConnectionThatSwitchedProtocolsIsNotReused) {
    service.script(
        "/upgrade",
        Reply::raw("HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: other\r\n\r\n").thenSilent());
    service.script("/tray/status", Reply::json(R"({"masking":true})"));
    const auto upgraded = run(request("/upgrade", 1.0));
    ASSERT_TRUE(upgraded);
    ASSERT_TRUE(upgraded->result.response);
    EXPECT_EQ(upgraded->result.response->statusCode, 101);

    const auto started = Clock::now();
    const auto status = client.getJSON(service::statusPath);
    EXPECT_LT(Clock::now() - started, 500ms);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("masking"), true);
    EXPECT_EQ(service.connectionsAccepted(), 2u);
}

// The caller's bound holds for the parse too: a body that costs a lot to
// parse, arriving just before the deadline, does not hold the caller past it,
// nor the command clicked while it is being parsed.
TEST_F(Bounds, ABodySlowToParseArrivingLateHoldsNeitherTheCallerNorACommand) {
    const std::size_t depth = (net::maximumBodyBytes - 8) / 2;
    const std::string nested = R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    service.script("/tray/status", Reply::json(nested).after(950ms));
    const auto started = Clock::now();
    const auto snapshot = client.getJSON(service::statusPath);
    const auto held = Clock::now() - started;
    std::printf("a deep body answered at 0.95 s held the caller %.3f s\n", std::chrono::duration<double>(held).count());
    EXPECT_LT(held, 1100ms + 50ms);
    (void)snapshot;
    service.scriptDefault(Reply::answer(200, ""));
    auto command = request("/tray/pause", 0.3, "POST");
    command.httpBody = "{}";
    const auto sent = run(std::move(command));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->result.response) << "the command waited behind the parse";
    // Reads are parsed in turn: the next one waits for the slow parse to end.
    service.script("/after", Reply::json("{}"));
    EXPECT_TRUE(client.getJSON("/after", 30.0));
}

}  // namespace
