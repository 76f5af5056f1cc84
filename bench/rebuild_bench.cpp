// How long a rebuild holds the main thread while it reads the status from the
// stand-in service on loopback, next to the floor for that read: one GET of
// the same path on a plain socket, the connection kept, on the calling thread.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QtGlobal>

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app_delegate.h"
#include "platform/qt/qt_application.h"
#include "raw_status_get.h"
#include "service/service_address.h"
#include "standin_process.h"

namespace {

std::unique_ptr<bench::StandinProcess> standin;

// The stand-in starts with both flags away from the defaults, so a rebuild
// that read nothing cannot pass for one that read the status.
constexpr const char* readTitle = "Resume Masking";
constexpr const char* readProbeTitle = "Stop Credential Probe";

double processCPUMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The CPU column counts the calling thread only; the URL session's thread works for each read too.
class ProcessCPU {
public:
    explicit ProcessCPU(benchmark::State& state) : state_(state), start_(processCPUMicroseconds()) {}
    ~ProcessCPU() {
        state_.counters["process_cpu_us"] =
            benchmark::Counter(processCPUMicroseconds() - start_, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    double start_;
};

bool showsReadStatus(const platform::Menu& menu) {
    const auto& items = menu.items();
    return items.size() == 9 && items[0].title() == readTitle && items[5].title() == readProbeTitle;
}

void rebuildOnQtMenu(benchmark::State& state) {
    auto menu = app->newMenu();
    const ProcessCPU cpu(state);
    for (auto _ : state) {
        delegate->rebuild(*menu);
        // The QActions follow from the queue; that is main-thread time the rebuild costs too.
        QCoreApplication::processEvents();
    }
    if (!showsReadStatus(*menu)) state.SkipWithError("the rebuild did not show the service's status");
}

void statusRead(benchmark::State& state) {
    bool allRead = true;
    const ProcessCPU cpu(state);
    for (auto _ : state) {
        auto snapshot = delegate->getJSON(service::statusPath, 1.0);
        allRead = allRead && snapshot.has_value();
        benchmark::DoNotOptimize(snapshot);
    }
    if (!allRead) state.SkipWithError("a status read came back absent");
}

void plainSocketGet(benchmark::State& state) {
    bench::RawStatusGet get(standin->port(), std::string(service::statusPath));
    bool allRead = true;
    const ProcessCPU cpu(state);
    for (auto _ : state) allRead = get.perform() && allRead;
    if (!allRead) state.SkipWithError("a raw GET failed");
}

// A worker thread that does one round of work each time the caller hands it
// over through an event counter, while the caller waits for the round's end.
class HandedOffRounds {
public:
    // round runs on the worker, which takes name; it answers whether all went well.
    HandedOffRounds(const char* name, std::function<bool()> round)
        : toWorker_(::eventfd(0, EFD_CLOEXEC)), toCaller_(::eventfd(0, EFD_CLOEXEC)) {
        worker_ = std::thread([this, name, round = std::move(round)] {
            pthread_setname_np(pthread_self(), name);
            std::uint64_t count = 0;
            while (::read(toWorker_, &count, sizeof count) == sizeof count && count == go) {
                if (!round()) allWell_ = false;
                (void)!::write(toCaller_, &count, sizeof count);
            }
        });
    }
    HandedOffRounds(const HandedOffRounds&) = delete;
    HandedOffRounds& operator=(const HandedOffRounds&) = delete;
    ~HandedOffRounds() {
        const std::uint64_t stop = go + 1;
        (void)!::write(toWorker_, &stop, sizeof stop);
        worker_.join();
        ::close(toWorker_);
        ::close(toCaller_);
    }

    void runOne() {
        std::uint64_t count = go;
        (void)!::write(toWorker_, &count, sizeof count);
        (void)!::read(toCaller_, &count, sizeof count);
    }
    bool allWell() const { return allWell_; }

private:
    static constexpr std::uint64_t go = 1;
    int toWorker_;
    int toCaller_;
    std::atomic<bool> allWell_ = true;
    std::thread worker_;
};

// The least a read can cost when, as the tray's is, it is done on another
// thread while the caller waits: the same GET, handed to a thread and back.
void plainSocketGetHandedOff(benchmark::State& state) {
    bench::RawStatusGet get(standin->port(), std::string(service::statusPath));
    HandedOffRounds worker("get-worker", [&get] { return get.perform(); });
    const ProcessCPU cpu(state);
    for (auto _ : state) worker.runOne();
    if (!worker.allWell()) state.SkipWithError("a raw GET failed");
}

// Nanoseconds on a CPU so far of this process's threads of that name.
std::uint64_t threadCPUNanoseconds(const std::string& name) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        if (!std::getline(comm, taskName) || taskName != name) continue;
        std::ifstream schedstat(task.path() / "schedstat");
        std::uint64_t ran = 0;
        if (schedstat >> ran) total += ran;
    }
    return total;
}

// A tick's reads as the session thread sees them, apart from the machine's
// other load: the health probe handed over, then a status read waited for,
// ticks 3 ms apart so that the threads sleep between them as they do idle.
// The figure is the CPU time of the one thread that does the requests.
constexpr auto tickGap = std::chrono::milliseconds(3);

// Runs one tick per iteration, tickGap apart, and counts the CPU time that
// the named thread spent on each; true when every tick went well.
bool timeTicks(benchmark::State& state, const std::string& thread, const std::function<bool()>& tick) {
    bool allWell = true;
    std::uint64_t ran = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(tickGap);
        const std::uint64_t before = threadCPUNanoseconds(thread);
        state.ResumeTiming();
        allWell = tick() && allWell;
        state.PauseTiming();
        // The probe's answer may come after the status read's.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran += threadCPUNanoseconds(thread) - before;
        state.ResumeTiming();
    }
    state.counters["thread_cpu_us"] = benchmark::Counter(double(ran) / 1e3, benchmark::Counter::kAvgIterations);
    return allWell;
}

void sessionTick(benchmark::State& state) {
    const bool allRead = timeTicks(state, "url-session", [] {
        delegate->pingMain();
        return delegate->getJSON(service::statusPath, 1.0).has_value();
    });
    if (!allRead) state.SkipWithError("a status read came back absent");
}

// The least that costs: the same two GETs handed to one worker thread, sent
// together, the status parsed there (nlohmann) while the caller waits.
void sessionTickHandedOff(benchmark::State& state) {
    bench::RawStatusGet health(standin->port(), "/health");
    bench::RawStatusGet status(standin->port(), std::string(service::statusPath));
    HandedOffRounds worker("tick-worker", [&] {
        health.send();
        status.send();
        const bool healthy = health.receive();
        return status.receive() && nlohmann::json::parse(status.body(), nullptr, false).is_object() && healthy;
    });
    timeTicks(state, "tick-worker", [&worker] {
        worker.runOne();
        return true;
    });
    if (!worker.allWell()) state.SkipWithError("a floor GET failed");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    standin = bench::StandinProcess::start(MASKWELL_STANDIN_SERVICE, {"--masking", "off", "--probe", "on"});
    if (!standin) {
        std::fprintf(stderr, "maskwell-rebuild-bench: the stand-in service did not start\n");
        return 1;
    }
    // The menu is real Qt; the screen it would show on plays no part here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int toolkitArgc = 1;
    app = platform::qt::makeApplication(toolkitArgc, argv, AppDelegate::tickInterval);
    delegate = std::make_shared<AppDelegate>(standin->base());

    for (auto* registered : {
             benchmark::RegisterBenchmark("rebuild", rebuildOnQtMenu),
             benchmark::RegisterBenchmark("getJSON", statusRead),
             benchmark::RegisterBenchmark("floor_plain_socket_get", plainSocketGet),
             benchmark::RegisterBenchmark("floor_plain_socket_get_handed_off", plainSocketGetHandedOff),
         }) {
        registered->UseRealTime()->Unit(benchmark::kMicrosecond);
    }
    for (auto* registered : {
             benchmark::RegisterBenchmark("session_tick", sessionTick),
             benchmark::RegisterBenchmark("floor_session_tick_handed_off", sessionTickHandedOff),
         }) {
        // A fixed count: each iteration sleeps, and the figure is a counter, not the time.
        registered->Iterations(300)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    delegate.reset();
    app.reset();
    standin.reset();
    return 0;
}
