/*
 * Runs several readers at once against fast, late and unanswered paths while another thread keeps
 * blocking the session's completion thread. Reads thus often give up before their completions run,
 * which exercises the state shared between the two. Outcomes are gathered during the run and
 * judged after all threads have joined.
 */
#include <array>
#include <atomic>
#include <thread>

#include "service_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Clock;
using support::Reply;

using Soundness = ServiceFixture;

struct ReadOutcome {
    std::string path;
    double timeout;
    double waited;
    std::optional<service::JSONObject> snapshot;
};

TEST_F(Soundness, ConcurrentReadsSurviveLateCompletions) {
    const std::string object = "{\"masking\":true}";
    service.script("/fast", Reply::json(object));
    service.script("/late", Reply::json(object).after(150ms));
    service.script("/held", Reply::hang());
    service.scriptDefault(Reply::answer(200, ""));

    // Completions that sleep hold the session's one thread, so many reads see
    // their own completion only after they have given up.
    std::atomic<bool> reading = true;
    std::thread blocker([&] {
        const auto url = *net::URL::fromString(service.base() + "/blocker");
        while (reading) {
            // About every 200 ms a completion sleeps for 120 ms, so the thread alternates between
            // held and free, and some reads can still succeed.
            net::URLSession::shared().resumeDataTask(net::URLRequest(url), [](const net::TaskResult&) {
                std::this_thread::sleep_for(120ms);
            });
            client.post("/tray/pause");
            std::this_thread::sleep_for(200ms);
        }
    });

    constexpr int readerCount = 4;
    constexpr int readsEach = 15;
    // Sized before the threads start, and each reader appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<ReadOutcome>> outcomes(readerCount);
    std::vector<std::thread> readers;
    readers.reserve(readerCount);
    for (int reader = 0; reader < readerCount; ++reader) {
        readers.emplace_back([&, reader] {
            for (int read = 0; read < readsEach; ++read) {
                const std::string path = std::array{"/fast", "/late", "/held"}[(read + reader) % 3];
                // The late answer takes 150 ms, longer than the 0.1 s time-out and shorter than
                // 0.3 s. Paths repeat every three reads and time-outs every two, so 15 reads give
                // each reader all six pairings.
                const double timeout = read % 2 == 0 ? 0.1 : 0.3;
                const auto start = Clock::now();
                auto snapshot = client.getJSON(path, timeout);
                outcomes[reader].push_back({path, timeout, secondsSince(start), std::move(snapshot)});
            }
        });
    }
    for (auto& thread : readers) thread.join();
    // Cleared only after the readers have finished, so that the blocking lasts for the whole of
    // their run.
    reading = false;
    blocker.join();

    const service::JSONObject expected = *service::parseJSONObject(object);
    int answered = 0;
    for (const auto& reads : outcomes) {
        for (const auto& [path, timeout, waited, snapshot] : reads) {
            // A read may outlast its time-out by 0.1 s, and 0.25 s more is allowed for scheduling:
            // 0.65 s in all for a 0.3 s time-out.
            EXPECT_LT(waited, timeout + 0.1 + 0.25) << path;
            if (path == "/held") {
                EXPECT_FALSE(snapshot);
            }
            if (snapshot) {
                EXPECT_EQ(*snapshot, expected) << path;
                ++answered;
            }
        }
    }
    // Without this, a run in which every read gave up would pass.
    EXPECT_GT(answered, 0);
}

}  // namespace
