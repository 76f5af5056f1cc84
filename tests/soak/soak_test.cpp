// Ten thousand status reads, health probes and commands in one process, every
// other round against a faulty answer: the tray's side keeps its open files,
// threads and memory within a small bound, and every answer still has its
// effect on the menu and the watchdog. Prints the figures it compares.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "menu/menu_entries.h"
#include "process_figures.h"
#include "service_process.h"
#include "soak_answers.h"
#include "support/menu_titles.h"
#include "support/sanitized.h"
#include "support/simulated_desktop.h"

namespace {

using namespace std::chrono_literals;

// Twenty full rounds of operate's pattern, which repeats its pairing of operation and answer every
// 30 indices.
constexpr int warmUpOperations = 600;
constexpr int soakOperations = 10'000;

// The growth the tray allows itself over a soak, once warmed up.
constexpr std::size_t openFilesBound = 4;
constexpr std::size_t threadsBound = 2;
// In KiB, as the figures are, so 8 MiB; the printed table spells this bound out as text of its
// own.
constexpr std::size_t residentKiBBound = 8 * 1024;

constexpr bool memoryIsPlain = !support::underSanitizer;

// Every command but quitting, which would end the soak.
constexpr std::array commands{
    menu::pauseMasking, menu::settings,  menu::previewMask,      menu::obsSetup,
    menu::startProbe,   menu::stopProbe, menu::requestRecording,
};

// Running totals from the first warm-up operation on. probes counts those asked for, skipped ones
// included, while failedProbes counts only those that started against an answer that must end the
// tray.
struct Tally {
    int statusReads = 0;
    int probes = 0;
    int commands = 0;
    int againstFaults = 0;
    int failedProbes = 0;
    int wrongMenus = 0;
    std::string firstWrongMenu;
};

// One tray per kind of answer, all on one simulated desktop and in this one
// process; operation i picks the operation and the answer from i, so that each
// of the three meets every fault.
class SoakedTrays {
public:
    explicit SoakedTrays(const std::vector<std::uint16_t>& ports) {
        auto simulated = std::make_unique<sim::Desktop>();
        // Kept as a plain pointer because the global app takes ownership in the next step; the
        // menu can be made only once app is set.
        desktop_ = simulated.get();
        app = std::move(simulated);
        menu_ = app->newMenu();
        std::size_t listening = 0;
        for (const auto& kind : soak::answerKinds) {
            // Only kinds with a reply use up a port, in the same order as listeningKinds passed
            // them to the services. "refused" gets a loopback port where nothing listens.
            const auto port = soak::replyFor(kind.name) ? ports.at(listening++) : support::unusedLoopbackPort();
            trays_.push_back(std::make_shared<AppDelegate>("http://127.0.0.1:" + std::to_string(port)));
        }
    }

    void operate(int index, Tally& tally) {
        // Indices 0 to 2 meet the healthy answer, 3 to 5 a fault, 6 to 8 the healthy one again, so
        // each group of three runs a read, a probe and a command against one answer.
        const bool faulty = (index / 3) % 2 == 1;
        // Entry 0 is the healthy kind, so faults start at 1: indices 3 to 5 give 1 (close), 9 to
        // 11 give 2 (reset), 27 to 29 give 5 (refused), and 33 starts over at 1.
        const std::size_t kindIndex = faulty ? 1 + std::size_t(index / 6) % (soak::answerKinds.size() - 1) : 0;
        const auto& kind = soak::answerKinds[kindIndex];
        AppDelegate& tray = *trays_[kindIndex];
        tally.againstFaults += faulty;
        switch (index % 3) {
        case 0:
            ++tally.statusReads;
            tray.rebuild(*menu_);
            checkMenu(kind, tally);
            break;
        case 1: {
            ++tally.probes;
            // A probe asked for while the tray's last one is under way is skipped.
            const std::size_t started = tray.probesStarted();
            tray.pingMain();
            // Counted only if the probe really started, since settle expects exactly one
            // termination for each of these.
            tally.failedProbes += tray.probesStarted() != started && !kind.keepsTrayRunning;
            break;
        }
        default: {
            ++tally.commands;
            // Seven commands against a pattern of ten groups share no factor, so every command
            // meets every kind of answer within 210 operations.
            const menu::Entry& command = commands[std::size_t(index / 3) % commands.size()];
            tray.perform(platform::MenuItem(std::string(command.title), std::string(command.selector), ""));
            break;
        }
        }
        desktop_->runLoop.drainQueue();
    }

    // Every failed probe has handed its termination over; the commands, which
    // nobody waits for, have had time to leave.
    bool settle(const Tally& tally) {
        // Both counts run from the start of the test, so the second call also covers the warm-up.
        // The wait ends as soon as enough terminations have come, or after ten seconds.
        const bool handedOver =
            desktop_->runLoop.runUntil([&] { return desktop_->terminateCalls >= tally.failedProbes; },
                                       std::chrono::milliseconds(10s));
        std::this_thread::sleep_for(300ms);
        desktop_->runLoop.drainQueue();
        // Equality, not "at least": a surplus termination that arrived during the pause fails too,
        // as it would mean a passing probe ended the tray.
        return handedOver && desktop_->terminateCalls == tally.failedProbes;
    }

    int terminations() const { return desktop_->terminateCalls; }

private:
    void checkMenu(const soak::AnswerKind& kind, Tally& tally) const {
        const auto titles = static_cast<const sim::SimMenu&>(*menu_).titles();
        // The healthy body says masking is off and the credential probe is active, which gives
        // "Resume Masking" and "Stop Credential Probe". Without a status both titles are the
        // opposite ones, so a menu left over from another answer is noticed.
        const std::string masking = kind.givesStatus ? support::titles::resumeMasking : support::titles::pauseMasking;
        const std::string probe = kind.givesStatus ? support::titles::stopProbe : support::titles::startProbe;
        // Rows 0 and 5 are the two that change among the nine.
        if (titles.size() == 9 && titles[0] == masking && titles[5] == probe) return;
        // Only the first wrong menu is described; later ones are just counted.
        if (tally.wrongMenus++ == 0) {
            tally.firstWrongMenu = std::string(kind.name) + ": " + (titles.empty() ? "no entries" : titles[0]);
        }
    }

    sim::Desktop* desktop_ = nullptr;
    std::shared_ptr<platform::Menu> menu_;
    std::vector<std::shared_ptr<AppDelegate>> trays_;
};

// The kinds to start a service for, in the table's order, which the SoakedTrays constructor relies
// on when it hands out the ports.
std::vector<std::string> listeningKinds() {
    std::vector<std::string> kinds;
    for (const auto& kind : soak::answerKinds) {
        if (soak::replyFor(kind.name)) kinds.emplace_back(kind.name);
    }
    return kinds;
}

double mebibytes(std::size_t kib) { return static_cast<double>(kib) / 1024.0; }

TEST(Soak, TenThousandReadsProbesAndCommandsKeepFilesThreadsAndMemory) {
    // Taken before the services and trays exist and only printed; the bounds are measured from the
    // figures after the warm-up.
    const auto atStart = soak::currentFigures();
    ASSERT_TRUE(atStart) << "/proc/self cannot be read";
    const soak::ServiceProcess services(MASKWELL_SOAK_SERVICES, listeningKinds());
    ASSERT_FALSE(services.ports().empty()) << "the soak's services did not start";
    SoakedTrays trays(services.ports());

    Tally tally;
    int index = 0;
    for (; index < warmUpOperations; ++index) trays.operate(index, tally);
    EXPECT_TRUE(trays.settle(tally)) << tally.failedProbes << " probes failed, " << trays.terminations()
                                     << " terminations handed over";
    const auto warmedUp = soak::currentFigures();
    ASSERT_TRUE(warmedUp) << "/proc/self cannot be read after the warm-up";

    // A copy to subtract for the printout; tally itself must run on, as settle compares its total
    // with all terminations so far.
    const Tally beforeSoak = tally;
    const auto start = std::chrono::steady_clock::now();
    // index carries on from the warm-up, so the pattern of answers and commands continues
    // unbroken.
    for (; index < warmUpOperations + soakOperations; ++index) trays.operate(index, tally);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(trays.settle(tally)) << tally.failedProbes << " probes failed, " << trays.terminations()
                                     << " terminations handed over";
    const auto after = soak::currentFigures();
    ASSERT_TRUE(after) << "/proc/self cannot be read after the soak";

    std::printf("\nsoak: %d operations in %.1f s: %d status reads, %d probes, %d commands; %d against faults\n",
                soakOperations, took.count(), tally.statusReads - beforeSoak.statusReads,
                tally.probes - beforeSoak.probes, tally.commands - beforeSoak.commands,
                tally.againstFaults - beforeSoak.againstFaults);
    std::printf("| figure | at start | after %d warm-up | after the soak | growth allowed |\n", warmUpOperations);
    std::printf("|---|---:|---:|---:|---:|\n");
    std::printf("| open file descriptors | %zu | %zu | %zu | %zu |\n", atStart->openFiles, warmedUp->openFiles,
                after->openFiles, openFilesBound);
    std::printf("| threads | %zu | %zu | %zu | %zu |\n", atStart->threads, warmedUp->threads, after->threads,
                threadsBound);
    std::printf("| resident memory | %.1f MiB | %.1f MiB | %.1f MiB | %s |\n", mebibytes(atStart->residentKiB),
                mebibytes(warmedUp->residentKiB), mebibytes(after->residentKiB),
                memoryIsPlain ? "8 MiB" : "not checked under a sanitizer");

    EXPECT_EQ(tally.wrongMenus, 0) << "menus that did not follow the answer, the first: " << tally.firstWrongMenu;
    EXPECT_LE(after->openFiles, warmedUp->openFiles + openFilesBound);
    EXPECT_LE(after->threads, warmedUp->threads + threadsBound);
    if (memoryIsPlain) {
        EXPECT_LE(after->residentKiB, warmedUp->residentKiB + residentKiBBound);
    }
}

}  // namespace
