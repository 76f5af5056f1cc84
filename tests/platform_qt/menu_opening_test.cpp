// However the menu opens, menuWillOpen runs first and its entries are shown,
// default-mode timers wait for the menu to close and fire once then, and
// common-modes timers fire throughout.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <chrono>
#include <memory>
#include <qpa/qwindowsysteminterface.h>
#include <string>
#include <vector>

#include "menu_fixtures.h"
#include "platform/application.h"
#include "platform/qt/graceful_application.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_status_item.h"
#include "qt_test_application.h"

using namespace std::chrono_literals;
using platform::RunLoopMode;
using platform::qt::GracefulApplication;

namespace {

struct Desktop {
    // Has to stay the first member, because the initializers of the menu and the status item use
    // it.
    platform::Application& app = testApplication();
    std::shared_ptr<platform::Menu> menu = app.newMenu();
    std::unique_ptr<platform::StatusItem> item = app.systemStatusBar().statusItemWithLength(-2);
    platform::qt::QtMenu& qtMenu() { return dynamic_cast<platform::qt::QtMenu&>(*menu); }
    platform::qt::QtStatusItem& qtItem() { return dynamic_cast<platform::qt::QtStatusItem&>(*item); }
    // The item's menu, rebuilt from these titles at each opening.
    std::shared_ptr<RebuildingDelegate> rebuiltFrom(std::vector<std::string> titles) {
        // The titles are read anew at each opening, so a test can change them through the returned
        // pointer, even from within onOpen.
        auto delegate = std::make_shared<RebuildingDelegate>();
        delegate->titles = std::move(titles);
        menu->setDelegate(delegate);
        item->setMenu(menu);
        return delegate;
    }
};

// Each opens the menu and returns once it has closed again.
using Opener = void (*)(Desktop&);

void clickIcon(Desktop& desktop, QSystemTrayIcon::ActivationReason reason) {
    // Emits the tray icon's own signal in place of a real click. The menu must be visible as soon
    // as the emit returns. Something scheduled beforehand, such as a timer added in onOpen, has to
    // close it, or the wait below fails.
    emit desktop.qtItem().trayIcon().activated(reason);
    ASSERT_TRUE(desktop.qtMenu().qmenu().isVisible());
    ASSERT_TRUE(spinUntil([&] { return !desktop.qtMenu().qmenu().isVisible(); }));
}

struct OpeningCase {
    const char* name;
    Opener open;
};
void PrintTo(const OpeningCase& opening, std::ostream* out) { *out << opening.name; }

// The lambdas capture nothing, so they convert to the plain function pointer that Opener is. None
// of them closes the menu; the test's onOpen must arrange that.
const OpeningCase openings[] = {
    {"performClick", [](Desktop& desktop) { desktop.item->button()->performClick(); }},
    {"popUpAtAnchorWindow",
     [](Desktop& desktop) {
         auto anchor = desktop.app.newWindow({{900, 700}, {10, 10}}, platform::borderlessStyleMask,
                                             platform::BackingStore::buffered, false);
         anchor->setOpaque(false);
         anchor->setBackgroundColor(platform::Color::clear());
         anchor->setIgnoresMouseEvents(true);
         anchor->orderFrontRegardless();
         // False because these tests close the menu with cancelTracking and choose no entry.
         EXPECT_FALSE(desktop.menu->popUp(nullptr, {0, 0}, anchor->contentView()));
         anchor->orderOut();
     }},
    {"leftClick", [](Desktop& desktop) { clickIcon(desktop, QSystemTrayIcon::Trigger); }},
    {"rightClick", [](Desktop& desktop) { clickIcon(desktop, QSystemTrayIcon::Context); }},
    {"middleClick", [](Desktop& desktop) { clickIcon(desktop, QSystemTrayIcon::MiddleClick); }},
};

class MenuOpening : public testing::TestWithParam<OpeningCase> {};

TEST_P(MenuOpening, RunsMenuWillOpenFirstAndHoldsDefaultModeTimersUntilClosed) {
    Desktop desktop;
    auto delegate = desktop.rebuiltFrom({"Before"});
    // Gives the menu old content first, so that seeing "Opened" later proves the rebuild took
    // place before the menu was shown.
    delegate->fill(*desktop.menu);

    struct Counts {
        int single = 0, repeating = 0, common = 0;
    };
    // Shared with the timers by value, since the repeating ones are not cancelled here and may
    // fire after this function has returned.
    auto fired = std::make_shared<Counts>();
    Counts whileOpen;
    QStringList shownWhileOpen;
    int openingsWhileOpen = 0;
    bool visibleWhileOpen = false;

    // Scheduled inside menuWillOpen, so they are certainly added while the menu is tracked.
    delegate->onOpen = [&](platform::Menu&) {
        // `openings` is raised before onOpen runs, so it is 1 during the first opening. A further
        // opening would otherwise add a second set of timers and spoil the counts.
        if (delegate->openings != 1) return;
        delegate->titles = {"Opened", "", "Quit & Leave"};
        auto& loop = testApplication().mainRunLoop();
        loop.addTimer(0.1, false, RunLoopMode::defaultMode, [fired] { ++fired->single; });
        loop.addTimer(0.4, true, RunLoopMode::defaultMode, [fired] { ++fired->repeating; });
        loop.addTimer(0.05, true, RunLoopMode::commonModes, [fired] { ++fired->common; });
        // Takes its snapshot at 1.0 s, after the single timer was due at 0.1 s and the repeating
        // one at 0.4 and 0.8 s, and then closes the menu so that the opener returns. Capturing
        // locals by reference works because it fires before that return.
        loop.addTimer(1.0, false, RunLoopMode::commonModes, [&, fired] {
            whileOpen = *fired;
            shownWhileOpen = shownTexts(desktop.qtMenu().qmenu());
            openingsWhileOpen = delegate->openings;
            visibleWhileOpen = desktop.qtMenu().qmenu().isVisible();
            desktop.menu->cancelTracking();
        });
    };

    GetParam().open(desktop);

    EXPECT_TRUE(visibleWhileOpen);
    EXPECT_EQ(openingsWhileOpen, 1);
    // The ampersand is doubled so that Qt shows it rather than underlining the next letter.
    EXPECT_EQ(shownWhileOpen, (QStringList{"Opened", "-", "Quit && Leave"}));
    EXPECT_EQ(whileOpen.single, 0);
    EXPECT_EQ(whileOpen.repeating, 0);
    // About twenty ticks fit into the second; asking for two leaves room for a slow machine.
    EXPECT_GE(whileOpen.common, 2);

    // The repeating timer was due twice while open; it catches up once, long before its next turn.
    spinFor(50ms);
    EXPECT_EQ(fired->single, 1);
    EXPECT_EQ(fired->repeating, 1);
    // Being held must not stop the timer for good: it has to keep its later turns, while the
    // single one stays at one.
    EXPECT_TRUE(spinUntil([&] { return fired->repeating >= 2; }));
    EXPECT_EQ(fired->single, 1);
    EXPECT_EQ(delegate->openings, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, MenuOpening, testing::ValuesIn(openings),
                         [](const testing::TestParamInfo<OpeningCase>& info) { return info.param.name; });

TEST(MenuOpening, RunsMenuWillOpenBeforeEveryOpening) {
    Desktop desktop;
    auto delegate = desktop.rebuiltFrom({});
    std::vector<QStringList> shown;
    delegate->onOpen = [&](platform::Menu&) {
        // onOpen runs before the delegate fills the menu, so each opening shows its own number,
        // starting with "Opening 1".
        delegate->titles = {"Opening " + std::to_string(delegate->openings)};
        testApplication().mainRunLoop().addTimer(0.1, false, RunLoopMode::commonModes, [&] {
            shown.push_back(shownTexts(desktop.qtMenu().qmenu()));
            desktop.menu->cancelTracking();
        });
    };
    // Each opener returns only after the menu has closed, so the openings do not overlap and the
    // references held by the timer stay valid.
    for (const OpeningCase& opening : openings) opening.open(desktop);

    // Each opening adds one timer and so one element; a missing or doubled menuWillOpen changes
    // the size.
    ASSERT_EQ(shown.size(), std::size(openings));
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], QStringList{QString::fromStdString("Opening " + std::to_string(i + 1))});
}

TEST(MenuOpening, CancelTrackingOfAClosedMenuDoesNothing) {
    Desktop desktop;
    auto fired = std::make_shared<int>(0);
    // Cancelling without an open menu must not upset the tracking state. If it did, the
    // default-mode timer below could be held and never fire.
    desktop.menu->cancelTracking();
    testApplication().mainRunLoop().addTimer(0.02, false, RunLoopMode::defaultMode, [fired] { ++*fired; });
    EXPECT_TRUE(spinUntil([&] { return *fired == 1; }));
    EXPECT_FALSE(desktop.qtMenu().qmenu().isVisible());
}

}  // namespace

// Qt on X deactivates the application a moment after a menu closed unless a
// window of it takes the keyboard first, and that moment is where a menu
// opened again just after the last lands. Each of these delays opens the menu
// again that long after it closed; it must stay open until closed.
TEST(MenuReopening, StaysOpenHoweverSoonAfterTheLastMenuClosed) {
    Desktop desktop;
    auto delegate = desktop.rebuiltFrom({"Pause Masking", "", "Quit Maskwell"});
    bool visibleAtClose = false;
    delegate->onOpen = [&](platform::Menu&) {
        // Looks 0.2 s after opening, which gives a late deactivation from the previous close time
        // to take effect.
        testApplication().mainRunLoop().addTimer(0.2, false, RunLoopMode::commonModes, [&] {
            visibleAtClose = desktop.qtMenu().qmenu().isVisible();
            desktop.menu->cancelTracking();
        });
    };
    // This opening is not checked; it only provides the first close from which a delay is
    // measured.
    desktop.item->button()->performClick();
    // Seventeen delays, from 60 to 140 ms in steps of 5.
    for (int delay = 60; delay <= 140; delay += 5) {
        spinFor(std::chrono::milliseconds(delay));
        // Cleared each round, so that a true left from the previous opening cannot pass for this
        // one.
        visibleAtClose = false;
        desktop.item->button()->performClick();
        EXPECT_TRUE(visibleAtClose) << "opened " << delay << " ms after the last menu closed";
    }
}

// Held back a moment, a deactivation that lasts still closes the open menu.
TEST(MenuReopening, ClosesOnADeactivationThatLasts) {
    Desktop desktop;
    auto delegate = desktop.rebuiltFrom({"Pause Masking"});
    bool activeWhenOpen = false;
    bool openAfterGrace = false;
    delegate->onOpen = [&](platform::Menu&) {
        auto& loop = testApplication().mainRunLoop();
        loop.addTimer(0.3, false, RunLoopMode::commonModes, [&] {
            // Recorded before the deactivation, since the test proves nothing if the application
            // was not active to begin with.
            activeWhenOpen = QGuiApplication::applicationState() == Qt::ApplicationActive;
            // A null window means that no window of the application is active any more.
            // Synchronous delivery has the event handled before the call returns, so the grace
            // period starts here.
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
        });
        // Both timers count from the opening, so this one fires two grace periods after the
        // deactivation; a grace of 100 ms would put it at 0.5 s.
        loop.addTimer(0.3 + 2 * std::chrono::duration<double>(GracefulApplication::deactivationGrace).count(), false,
                      RunLoopMode::commonModes, [&] {
                          openAfterGrace = desktop.qtMenu().qmenu().isVisible();
                          // Does nothing if the menu has closed as expected. If it is still open,
                          // this lets performClick return, so the test fails instead of hanging.
                          desktop.menu->cancelTracking();
                      });
    };
    desktop.item->button()->performClick();
    EXPECT_TRUE(activeWhenOpen);
    EXPECT_FALSE(openAfterGrace);
}
