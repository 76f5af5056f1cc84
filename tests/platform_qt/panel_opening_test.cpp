// A panel that draws the menu itself opens it through calls that may come in
// any order, in floods, or never end: each row is such a sequence on the real
// menu, tracking and run loop, and what must hold after it: when a held
// default-mode timer fires, whether timers are still held, what the panel is
// shown, how often the menu was rebuilt, and which chosen entry ran.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu_fixtures.h"
#include "platform/qt/menu_tracking.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_run_loop.h"
#include "qt_test_application.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::RunLoopMode;

namespace {

struct Bounds {
    std::chrono::milliseconds shown = 1500ms;
    std::chrono::milliseconds hold = 600ms;
    // The run loop's: how long a repeating timer waits at most while only panels hold it.
    std::chrono::milliseconds loop = 15s;
};

struct Bench {
    explicit Bench(const Bounds& bounds) : loop(tracking, bounds.loop), menu(tracking, bounds.shown, bounds.hold) {
        delegate->titles = {"Resume Masking"};
        menu.setDelegate(delegate);
    }
    platform::qt::PanelMenu& panel() { return menu.panelMenu(); }

    platform::qt::MenuTracking tracking;
    platform::qt::QtRunLoop loop;
    platform::qt::QtMenu menu;
    std::shared_ptr<RebuildingDelegate> delegate = std::make_shared<RebuildingDelegate>();
};

using Step = std::function<void(Bench&)>;

const Step willShow = [](Bench& bench) { bench.panel().panelWillShow(); };
const Step opened = [](Bench& bench) { bench.panel().panelOpened(); };
const Step closed = [](Bench& bench) { bench.panel().panelClosed(); };
Step chose(size_t position) {
    return [position](Bench& bench) { bench.panel().panelChose(position); };
}
Step wait(std::chrono::milliseconds duration) {
    return [duration](Bench&) { spinFor(duration); };
}
// A tick rebuilds the menu behind whatever shows it.
Step tick(const std::string& title) {
    return [title](Bench& bench) {
        bench.delegate->titles = {title};
        bench.delegate->fill(bench.menu);
    };
}
// Our own menu on screen, and its close.
const Step ownMenuOpens = [](Bench& bench) {
    bench.menu.open({100, 100});
    ASSERT_TRUE(spinUntil([&] { return bench.menu.qmenu().isVisible(); }));
};
const Step cancelTracking = [](Bench& bench) { bench.menu.cancelTracking(); };
// The steps again every period for the whole duration, as a client that keeps asking.
Step every(std::chrono::milliseconds period, std::chrono::milliseconds duration, std::vector<Step> steps) {
    return [=](Bench& bench) {
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, [&] {
            for (const Step& step : steps) step(bench);
        });
        again.start(period);
        spinFor(duration);
    };
}

// A default-mode timer added before the first step: 20 ms once, or every period.
struct HeldTimer {
    std::chrono::milliseconds interval = 20ms;
    bool repeats = false;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    // Counted from the first step.
    std::chrono::milliseconds firstFiredNotBefore;
    std::optional<std::chrono::milliseconds> firstFiredBefore;
    // Once the steps are over and the timer has fired (a repeating one may fire while held).
    std::optional<bool> holding = false;
    std::optional<std::vector<std::string>> shown = std::vector<std::string>{"Resume Masking"};
    std::optional<int> rebuilds = 1;
    std::vector<std::string> ran = {};
    Bounds bounds = {};
    HeldTimer timer = {};
    // While the steps run, a repeating timer never waits longer than this.
    std::optional<std::chrono::milliseconds> gapsAtMost = std::nullopt;
};
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

const Bounds table;
const std::vector<Step> asked = {willShow};
const std::vector<Step> askedAndOpened = {willShow, opened};

const Sequence sequences[] = {
    // A panel's calls hold a timer back for the hold (one tick), never for the
    // shown bound, whether or not the panel reports the opening and the close.
    {.name = "AskedForAndNeverReportedOpenedOrClosed",
     .steps = asked,
     .firstFiredNotBefore = table.hold,
     .firstFiredBefore = table.shown},
    {.name = "ReportedOpenedAndNeverClosed",
     .steps = askedAndOpened,
     .firstFiredNotBefore = table.hold,
     .firstFiredBefore = table.shown},
    {.name = "OpenedWithoutAsking",
     .steps = {opened},
     .firstFiredNotBefore = table.hold,
     .firstFiredBefore = table.shown},
    {.name = "AskedForAndOpenedAgainAndAgain",
     .steps = {willShow, opened, every(150ms, 4s, askedAndOpened)},
     .firstFiredNotBefore = table.hold,
     .firstFiredBefore = table.shown,
     .holding = std::nullopt,
     .shown = std::nullopt,
     .rebuilds = std::nullopt},
    // A reported close or a choice lets the timer go at once.
    {.name = "AskedForAndReportedClosed",
     .steps = {willShow, wait(150ms), closed},
     .firstFiredNotBefore = 150ms,
     .firstFiredBefore = table.hold},
    {.name = "OpenedAndReportedClosed",
     .steps = {willShow, opened, wait(150ms), closed},
     .firstFiredNotBefore = 150ms,
     .firstFiredBefore = table.hold},
    // The chosen entry is the one the panel showed, whatever a tick rebuilt
    // behind it; choosing closes the menu on every panel, and what is shown
    // follows the entries again.
    {.name = "AChoiceRunsTheEntryShownAndLetsTimersGo",
     .steps = {willShow, opened, wait(150ms), tick("Pause Masking"), chose(0)},
     .firstFiredNotBefore = 150ms,
     .firstFiredBefore = table.hold,
     .shown = std::vector<std::string>{"Pause Masking"},
     .ran = {"chooseResume Masking"}},
    {.name = "AChoiceOfASeparatorOrPastTheEndRunsNothing",
     .steps = {tick(""), willShow, opened, chose(0), chose(7), wait(150ms), closed},
     .firstFiredNotBefore = 150ms,
     .firstFiredBefore = table.hold,
     .shown = std::vector<std::string>{""}},
    // What a panel shows stays as it is until the panel reports the close.
    {.name = "ARebuildWhileThePanelShowsTheMenuWaitsForTheClose",
     .steps = {willShow, opened, wait(300ms), tick("Pause Masking"), wait(100ms)},
     .firstFiredNotBefore = table.hold,
     .firstFiredBefore = table.shown},
    {.name = "ARebuildWhileThePanelShowedTheMenuIsShownOnceClosed",
     .steps = {willShow, opened, wait(300ms), tick("Pause Masking"), wait(100ms), closed},
     .firstFiredNotBefore = 400ms,
     .firstFiredBefore = table.hold,
     .shown = std::vector<std::string>{"Pause Masking"}},
    // Openings faster than a person opens a menu share one rebuild; a choice
    // in between, or a pause longer than that, makes the next one rebuild.
    {.name = "OpeningsInABurstShareARebuild",
     .steps = {willShow, opened, willShow, willShow, opened, willShow, closed},
     .firstFiredNotBefore = 0ms,
     .firstFiredBefore = table.hold},
    {.name = "AnOpeningRightAfterAChoiceRebuilds",
     .steps = {willShow, chose(0), willShow, closed},
     .firstFiredNotBefore = 0ms,
     .firstFiredBefore = table.hold,
     .rebuilds = 2,
     .ran = {"chooseResume Masking"}},
    {.name = "AnOpeningLaterThanAPersonCouldRebuilds",
     .steps = {willShow, closed, wait(2 * platform::qt::openingsShareRebuild), willShow, closed},
     .firstFiredNotBefore = 0ms,
     .firstFiredBefore = table.hold,
     .rebuilds = 2},
    // However long clients keep the panel's menu open, a repeating timer
    // fires within the run loop's bound.
    {.name = "ARepeatingTimerFiresWithinTheLoopsBoundWhateverPanelsDo",
     .steps = {every(50ms, 3s, askedAndOpened)},
     .firstFiredNotBefore = 0ms,
     .firstFiredBefore = std::nullopt,
     .holding = true,
     .rebuilds = std::nullopt,
     .bounds = {.shown = 60s, .hold = 3s, .loop = 600ms},
     .timer = {.interval = 100ms, .repeats = true},
     .gapsAtMost = 900ms},
    // Our own menu on screen holds timers as long as it is open, whatever a
    // panel says meanwhile.
    {.name = "OurOwnOpenMenuHoldsTimersWhateverAPanelSays",
     .steps = {ownMenuOpens, willShow, opened, wait(1s), cancelTracking},
     .firstFiredNotBefore = 1s,
     .firstFiredBefore = std::nullopt,
     .rebuilds = 2,
     .bounds = {.shown = 200ms, .hold = 100ms, .loop = 200ms},
     .timer = {.interval = 50ms, .repeats = true}},
};

class PanelOpening : public testing::TestWithParam<Sequence> {};

TEST_P(PanelOpening, EndsAsThePanelsCallsSay) {
    const Sequence& sequence = GetParam();
    testApplication();
    Bench bench(sequence.bounds);
    bench.delegate->fill(bench.menu);
    const int rebuildsBefore = bench.delegate->openings;

    std::vector<Clock::time_point> fired;
    const auto start = Clock::now();
    bench.loop.addTimer(std::chrono::duration<double>(sequence.timer.interval).count(), sequence.timer.repeats,
                        RunLoopMode::defaultMode, [&fired] { fired.push_back(Clock::now()); });
    for (const Step& step : sequence.steps) step(bench);
    const auto stepsEnded = Clock::now();
    if (sequence.gapsAtMost) {
        auto previous = start;
        for (const auto moment : fired) {
            EXPECT_LE(moment - previous, *sequence.gapsAtMost);
            previous = moment;
        }
        EXPECT_LE(stepsEnded - previous, *sequence.gapsAtMost);
    }

    ASSERT_TRUE(spinUntil([&] { return !fired.empty(); }));
    EXPECT_GE(fired.front() - start, sequence.firstFiredNotBefore);
    if (sequence.firstFiredBefore) {
        EXPECT_LT(fired.front() - start, *sequence.firstFiredBefore);
    }
    if (sequence.holding) {
        EXPECT_EQ(bench.tracking.isTracking(), *sequence.holding);
    }
    if (sequence.shown) {
        const auto titles = [&] {
            std::vector<std::string> shown;
            for (const platform::MenuItem& item : bench.panel().shown()) shown.push_back(item.title());
            return shown;
        };
        EXPECT_TRUE(spinUntil([&] { return titles() == *sequence.shown; }, 500ms)) << testing::PrintToString(titles());
    }
    if (sequence.rebuilds) {
        EXPECT_EQ(bench.delegate->openings - rebuildsBefore, *sequence.rebuilds);
    }
    EXPECT_EQ(bench.delegate->target->performed, sequence.ran);
}

INSTANTIATE_TEST_SUITE_P(Sequences, PanelOpening, testing::ValuesIn(sequences),
                         [](const testing::TestParamInfo<Sequence>& info) { return info.param.name; });

}  // namespace
