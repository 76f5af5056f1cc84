// Ten thousand commands at once against a service that holds every command
// open: the tray's side keeps its open files and memory within a small bound,
// and the health probe still goes out at once and passes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "platform/net/transfer_lanes.h"
#include "process_figures.h"
#include "service/health_probe.h"
#include "service/service_client.h"
#include "support/sanitized.h"
#include "support/scripted_service.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

constexpr int floodSize = 10'000;
constexpr int probes = 10;
// What the session may hold: every lane's running bound, and its kept
// connections with the scripted service's ends of them.
constexpr std::size_t openFilesBound = net::boundOf(net::Lane::read).running +
                                       net::boundOf(net::Lane::command).running +
                                       net::boundOf(net::Lane::probe).running + 2 * net::keptConnections;
constexpr std::size_t residentKiBBound = std::size_t{16} * 1024;
constexpr double probeLateness = 0.5;

constexpr bool memoryIsPlain = !support::underSanitizer;

// Resolves when the probe ends: true when it found the service unhealthy.
std::future<bool> probe(const std::string& base) {
    struct Verdict {
        std::promise<bool> promise;
        bool unhealthy = false;
        ~Verdict() { promise.set_value(unhealthy); }
    };
    auto verdict = std::make_shared<Verdict>();
    auto future = verdict->promise.get_future();
    service::startHealthProbe(base, [verdict] { verdict->unhealthy = true; });
    return future;
}

TEST(Flood, TenThousandCommandsKeepFilesAndMemoryAndLeaveTheProbeOnTime) {
    support::ScriptedService service;
    service.scriptDefault(Reply::hang());
    service.script("/health", Reply::answer(200, ""));
    const service::ServiceClient client(service.base());
    ASSERT_FALSE(probe(service.base()).get()) << "the service is healthy before the flood";
    const auto before = soak::currentFigures();
    ASSERT_TRUE(before);

    for (int i = 0; i < floodSize; ++i) client.post("/tray/pause");
    double latest = 0.0;
    for (int i = 0; i < probes; ++i) {
        const auto started = support::Clock::now();
        auto verdict = probe(service.base());
        const auto received = service.waitForRequest("/health", std::size_t(i) + 1, 5s);
        ASSERT_TRUE(received) << "probe " << i;
        latest = std::max(latest, std::chrono::duration<double>(received->received - started).count());
        EXPECT_FALSE(verdict.get()) << "probe " << i;
        std::this_thread::sleep_for(100ms);
    }
    const auto during = soak::currentFigures();
    ASSERT_TRUE(during);
    std::size_t commandsReceived = 0;
    for (const auto& request : service.requests()) commandsReceived += request.target == "/tray/pause";

    std::printf(
        "\nflood: %d commands; %zu reached the held service; open files %zu -> %zu; resident %.1f -> %.1f MiB;"
        " latest probe %.3f s\n",
        floodSize, commandsReceived, before->openFiles, during->openFiles,
        static_cast<double>(before->residentKiB) / 1024.0, static_cast<double>(during->residentKiB) / 1024.0, latest);
    EXPECT_EQ(commandsReceived, net::boundOf(net::Lane::command).running)
        << "as many as may run at once, while they are held";
    EXPECT_LE(during->openFiles, before->openFiles + openFilesBound + commandsReceived);
    EXPECT_LT(latest, probeLateness);
    if (memoryIsPlain) {
        EXPECT_LE(during->residentKiB, before->residentKiB + residentKiBBound);
    }
}

}  // namespace
