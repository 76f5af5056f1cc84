/*
 * Launches the tray against a scripted desktop and HTTP service, and checks what it does at start
 * and on its three-second ticks. The tests move the run loop's time by hand with advance, but
 * probes travel on other threads, so their arrival is awaited with waitForRequest. A status read
 * blocks its caller until answered or timed out, so its count can be compared straight after
 * advance.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include "support/tray_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;
using ::testing::ElementsAre;

class Launch : public support::TrayFixture {
protected:
    Launch() {
        service.script("/tray/status", Reply::json(R"({"masking":true})"));
        // Paths without a script of their own get 200, /health among them, so probes do not end
        // the tray.
        service.scriptDefault(Reply::answer(200, ""));
    }
};

TEST_F(Launch, SetsUpTheItemThenFillsTheMenuThenTicks) {
    launch();
    EXPECT_THAT(desktop->events,
                ElementsAre("setDelegate", "setActivationPolicy accessory", "run", "setActivationPolicy accessory",
                            "statusItemWithLength -2", "item setVisible true", "button setImage",
                            "button setImagePosition imageOnly", "button setTitle ''", "button setToolTip Maskwell",
                            "newMenu", "item setMenu", "addTimer 3 repeats default"));
    auto& item = *desktop->statusItem();
    EXPECT_EQ(item.menu()->delegate().lock(), delegate);
    EXPECT_EQ(menu().titles(), support::titles::nine(support::titles::pauseMasking, support::titles::startProbe));
    EXPECT_EQ(requestsTo("/tray/status"), 1u);
    EXPECT_EQ(delegate->statusItem.get(), desktop->statusItem());
}

TEST_F(Launch, WithoutAButtonTheMenuIsStillAttached) {
    desktop->statusItemsHaveButtons = false;
    launch();
    EXPECT_THAT(desktop->events, ::testing::Not(::testing::Contains(::testing::StartsWith("button"))));
    EXPECT_EQ(menu().titles().size(), 9u);
}

TEST_F(Launch, FirstProbeComesThreeSecondsLaterWithARebuild) {
    launch();
    // Just short of the first tick; the 0.1 s below completes the 3 s.
    runLoop().advance(2.9);
    EXPECT_EQ(requestsTo("/health"), 0u);
    runLoop().advance(0.1);
    EXPECT_TRUE(service.waitForRequest("/health", 0, support::networkLimit));
    EXPECT_EQ(requestsTo("/tray/status"), 2u);
    const auto probe = service.waitForRequest("/health", 0, support::networkLimit);
    EXPECT_EQ(probe->method, "GET");
    EXPECT_EQ(probe->body, "");
    // The first probe's answer is back long before a real tick; a probe asked
    // for while one is under way is skipped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    runLoop().advance(3.0);
    EXPECT_TRUE(service.waitForRequest("/health", 1, support::networkLimit));
}

TEST_F(Launch, TickWaitsWhileTheMenuIsOpenAndFiresOnceAfter) {
    launch();
    menu().open();
    // Counted once the menu is open, so that only reads made by ticks show up in the difference.
    const auto statusReads = requestsTo("/tray/status");
    // Ticks fall due at 3, 6 and 9 s, and all are held back by the open menu.
    runLoop().advance(10.0);
    EXPECT_EQ(requestsTo("/tray/status"), statusReads);
    EXPECT_EQ(requestsTo("/health"), 0u);
    menu().close();
    // Moves no time, only lets the overdue tick run: one status read for the three missed.
    runLoop().advance(0.0);
    EXPECT_EQ(requestsTo("/tray/status"), statusReads + 1);
    EXPECT_TRUE(service.waitForRequest("/health", 0, support::networkLimit));
    // Back on its schedule: the next tick at 12 s.
    runLoop().advance(1.9);
    EXPECT_EQ(requestsTo("/tray/status"), statusReads + 1);
    runLoop().advance(0.1);
    EXPECT_EQ(requestsTo("/tray/status"), statusReads + 2);
}

TEST_F(Launch, TickAfterTheDelegateIsGoneDoesNothing) {
    launch();
    const auto statusReads = requestsTo("/tray/status");
    delegate.reset();
    runLoop().advance(9.0);
    EXPECT_EQ(requestsTo("/tray/status"), statusReads);
    EXPECT_EQ(requestsTo("/health"), 0u);
    // The timer outlives the delegate and still fires at 3, 6 and 9 s; its block must cope with
    // the delegate being gone.
    EXPECT_EQ(runLoop().timers().front()->fired, 3);
}

TEST_F(Launch, NoServiceAtLaunchShowsDefaultsAndTheFirstProbeEndsTheTray) {
    service.stop();
    launch();
    EXPECT_EQ(menu().titles(), support::titles::nine(support::titles::pauseMasking, support::titles::startProbe));
    // The failed status read at launch does not end the tray; only an unhealthy probe does, and
    // none starts before 3 s.
    EXPECT_FALSE(terminates(200ms));
    runLoop().advance(3.0);
    EXPECT_TRUE(terminates());
}

}  // namespace
