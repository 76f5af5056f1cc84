/*
 * Checks that a notification opens the tray menu and that a timer closes it again, using a
 * simulated desktop with its own clock. The Capture tests launch the tray, post the notification
 * and compare the desktop's event log with the expected order. Posting does not return while the
 * menu it opened is still up, and simulated time moves on meanwhile, so the clock read afterwards
 * tells how long the menu stayed open. The launch helper clears the log, so expectations begin at
 * the notification.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>

#include "capture/capture_hook.h"
#include "support/tray_fixture.h"

namespace {

using support::Reply;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Adjacent literals are joined at compile time, so the identifier macro has to expand to a string
// literal.
const std::string notification = MASKWELL_IDENTIFIER ".capture.openMenu";

struct SwitchCase {
    const char* name;
    // nullopt leaves the variable unset.
    std::optional<const char*> value;
};

// Kept apart from Capture, whose constructor turns the mode on before a test body runs.
class CaptureSwitch : public support::TrayFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CaptureSwitch, OnlyExactlyOneObserves) {
    const auto& value = GetParam().value;
    service.scriptDefault(Reply::json("{}"));
    // Set before launch, since the observer is looked for as soon as launch returns.
    if (value) desktop->env["MASKWELL_CAPTURE_MODE"] = *value;
    launch();
    const bool on = value && std::string(*value) == "1";
    EXPECT_EQ(desktop->observers.count(notification), on ? 1u : 0u) << value.value_or("(absent)");
    // Registration must also be the last thing that launch logs.
    if (on) {
        EXPECT_EQ(desktop->events.back(), "addObserver " + notification);
    }
}

// "01" would pass a numeric comparison and "1\n" a trimming one; both must leave the hook off. The
// names end up in the test names, so they have to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Values, CaptureSwitch,
                         ::testing::Values(SwitchCase{"absent", std::nullopt}, SwitchCase{"empty", ""},
                                           SwitchCase{"zero", "0"}, SwitchCase{"leadingZero", "01"},
                                           SwitchCase{"true", "true"}, SwitchCase{"yes", "yes"},
                                           SwitchCase{"spaceBefore", " 1"}, SwitchCase{"spaceAfter", "1 "},
                                           SwitchCase{"newlineAfter", "1\n"}, SwitchCase{"one", "1"}),
                         [](const auto& info) { return std::string(info.param.name); });

class Capture : public support::TrayFixture {
protected:
    // Runs before any launch. A test can still overwrite the hold time in its body; the masking
    // reply is what makes "resume" the first menu item.
    Capture() {
        service.scriptDefault(Reply::json(R"({"masking":false})"));
        desktop->env["MASKWELL_CAPTURE_MODE"] = "1";
        desktop->env["MASKWELL_CAPTURE_MENU_SECONDS"] = "2";
    }

    // Puts the icon on the given screen; nullopt means on no screen. The button is null when the
    // desktop gives status items none, and then only the launch and the clearing happen.
    void launchWithIconOn(std::optional<platform::Screen> iconScreen) {
        launch();
        if (auto* button = desktop->statusItem()->simButton()) {
            button->window_ = std::make_unique<sim::SimWindow>(*desktop, platform::Rect{});
            button->window_->screen_ = iconScreen;
        }
        desktop->events.clear();
    }

    std::vector<std::string> eventsSince(std::size_t start) const {
        return {desktop->events.begin() + static_cast<long>(start), desktop->events.end()};
    }
};

// The only screen has scale 1, so there is no dense one to move to and the button is clicked. The
// timer must be armed first: the click blocks until the menu closes, so a timer armed after it
// could not end it.
TEST_F(Capture, OrdinaryClickOpensAtTheIconAndTheCloseTimerClosesIt) {
    desktop->screenList = {{1.0, {{0, 0}, {1280, 800}}}};
    launchWithIconOn(desktop->screenList[0]);
    desktop->postNotification(notification);
    // The click returns once the close timer has closed the menu, 2 s later.
    EXPECT_THAT(desktop->events, ElementsAre("addTimer 2 once common", "button performClick", "menu opened",
                                             "menu cancelTracking (open)", "menu closed"));
    EXPECT_DOUBLE_EQ(runLoop().now(), 2.0);
    EXPECT_EQ(menu().items()[0].title(), support::titles::resumeMasking);
}

// The second screen is the first with scale 2 or more, so it wins over the denser third. The
// helper window's origin is 100 + 800 - 320 = 580 and 0 + 600 - 60 = 540. The window must outlive
// the menu, so it is ordered out and released only after "menu closed".
TEST_F(Capture, AnchoredPopUpOnTheFirstDenseScreen) {
    desktop->screenList = {{1.0, {{0, 0}, {1280, 800}}}, {2.0, {{100, 0}, {800, 600}}}, {3.0, {{900, 0}, {800, 600}}}};
    launchWithIconOn(desktop->screenList[0]);
    desktop->postNotification(notification);
    EXPECT_THAT(desktop->events,
                ElementsAre("addTimer 2 once common", "newWindow 580,540 10x10 style 0 backing buffered defer false",
                            "window setOpaque false", "window setBackgroundColor clear",
                            "window setIgnoresMouseEvents true", "window orderFrontRegardless", "menu popUp",
                            "menu opened", "menu cancelTracking (open)", "menu closed", "window orderOut",
                            "window released"));
    EXPECT_EQ(menu().popUpLocation, (platform::Point{0, 0}));
    EXPECT_TRUE(desktop->windows.empty());
}

// The menu closes at 0.5 s but the timer stays due at 2 s. Advancing to 2.5 s passes that point,
// and cancelling a closed menu must then be the only new event.
TEST_F(Capture, UserClosingEarlyLeavesTheTimerToFireWithoutEffect) {
    desktop->screenList = {{1.0, {{0, 0}, {1280, 800}}}, {2.0, {{100, 0}, {800, 600}}}};
    desktop->userClosesMenuAfter = 0.5;
    launchWithIconOn(desktop->screenList[0]);
    desktop->postNotification(notification);
    EXPECT_THAT(eventsSince(0), IsSupersetOf({"menu closed", "window orderOut", "window released"}));
    EXPECT_DOUBLE_EQ(runLoop().now(), 0.5);
    const auto before = desktop->events.size();
    runLoop().advance(2.0);
    EXPECT_THAT(eventsSince(before), ElementsAre("menu cancelTracking (closed)"));
}

// The timer is armed before the button is needed, so it is logged even though nothing opens. No
// menu blocks here, so the test has to advance the clock itself.
TEST_F(Capture, WithoutAButtonNothingOpensButTheTimerStillFires) {
    desktop->statusItemsHaveButtons = false;
    desktop->screenList = {{1.0, {{0, 0}, {1280, 800}}}, {2.0, {{100, 0}, {800, 600}}}};
    launchWithIconOn(std::nullopt);
    desktop->postNotification(notification);
    EXPECT_THAT(desktop->events, ElementsAre("addTimer 2 once common"));
    runLoop().advance(2.0);
    EXPECT_THAT(desktop->events, ElementsAre("addTimer 2 once common", "menu cancelTracking (closed)"));
}

// Closing after 0.1 s leaves both timers pending together, due at 2.0 s and 2.1 s. The clock then
// runs to 5.2 s, where a repeating timer would have fired twice.
TEST_F(Capture, EachNotificationArmsItsOwnTimer) {
    desktop->userClosesMenuAfter = 0.1;
    launchWithIconOn(platform::Screen{1.0, {{0, 0}, {1280, 800}}});
    const auto timersBefore = runLoop().timers().size();
    desktop->postNotification(notification);
    desktop->postNotification(notification);
    runLoop().advance(5.0);
    const auto& timers = runLoop().timers();
    ASSERT_EQ(timers.size(), timersBefore + 2);
    // Starts past the timers that launch created; fired timers stay in the list, so the indexes
    // still hold.
    for (auto i = timersBefore; i < timers.size(); ++i) {
        EXPECT_EQ(timers[i]->fired, 1);
        EXPECT_EQ(timers[i]->mode, platform::RunLoopMode::commonModes);
    }
}

long countOf(const std::vector<std::string>& events, const std::string& event) {
    return std::count(events.begin(), events.end(), event);
}

// The burst is due at 0.5 s, inside the 2 s the menu is open. Common modes let that timer fire
// during menu tracking. Of 1001 signals only the first may count.
TEST_F(Capture, SignalsWhileTheMenuIsOpenNeitherOpenAnotherNorArmTimers) {
    launchWithIconOn(platform::Screen{1.0, {{0, 0}, {1280, 800}}});
    // A burst that arrives while the first signal's menu is open.
    runLoop().addTimer(0.5, false, platform::RunLoopMode::commonModes, [this] {
        for (int i = 0; i < 1000; ++i) desktop->postNotification(notification);
    });
    desktop->events.clear();
    desktop->postNotification(notification);
    EXPECT_EQ(countOf(desktop->events, "addTimer 2 once common"), 1);
    EXPECT_EQ(countOf(desktop->events, "menu opened"), 1);
    EXPECT_EQ(desktop->events.back(), "menu closed");

    // Once it has closed, a signal opens it again.
    desktop->events.clear();
    desktop->postNotification(notification);
    EXPECT_THAT(desktop->events, ElementsAre("addTimer 2 once common", "button performClick", "menu opened",
                                             "menu cancelTracking (open)", "menu closed"));
}

// Each accepted signal moves the clock by 0.1 s while its timer lasts 60 s, so pending timers pile
// up until the bound refuses more.
TEST_F(Capture, PendingCloseTimersStayBoundedAndTheNextSignalOpensOnceTheyFired) {
    desktop->env["MASKWELL_CAPTURE_MENU_SECONDS"] = "60";
    desktop->userClosesMenuAfter = 0.1;
    launchWithIconOn(platform::Screen{1.0, {{0, 0}, {1280, 800}}});
    constexpr int signals = 1000;
    for (int i = 0; i < signals; ++i) desktop->postNotification(notification);
    const long armed = countOf(desktop->events, "addTimer 60 once common");
    // At least two shows that a pending timer alone does not block the next opening.
    EXPECT_GE(armed, 2);
    EXPECT_LE(armed, capture::pendingClosesBound);
    // A refused signal must open nothing either: a menu without its own timer could stay open.
    EXPECT_EQ(countOf(desktop->events, "menu opened"), armed);

    // All timers were armed by now, so 60 s more is enough to fire each of them and free their
    // places.
    runLoop().advance(60.0);
    desktop->events.clear();
    desktop->postNotification(notification);
    EXPECT_THAT(desktop->events, IsSupersetOf({"addTimer 60 once common", "menu opened"}));
}

// "3s" is not a number, so the fallback of 6 applies. Seeing 6 instead of the 2 set before launch
// shows that the variable is read again.
TEST_F(Capture, HoldTimeIsReadAtEveryNotification) {
    desktop->userClosesMenuAfter = 0.1;
    launchWithIconOn(platform::Screen{1.0, {{0, 0}, {1280, 800}}});
    desktop->env["MASKWELL_CAPTURE_MENU_SECONDS"] = "3s";
    desktop->postNotification(notification);
    EXPECT_EQ(desktop->events.front(), "addTimer 6 once common");
}

TEST_F(Capture, AGoneDelegateArmsNothing) {
    launchWithIconOn(platform::Screen{1.0, {{0, 0}, {1280, 800}}});
    delegate.reset();
    // Cleared after the reset, so anything logged by the teardown is not counted.
    desktop->events.clear();
    const auto timers = runLoop().timers().size();
    desktop->postNotification(notification);
    EXPECT_TRUE(desktop->events.empty());
    EXPECT_EQ(runLoop().timers().size(), timers);
}

}  // namespace
