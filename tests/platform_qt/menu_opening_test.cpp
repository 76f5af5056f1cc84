// However the menu opens, menuWillOpen runs first and its entries are shown,
// default-mode timers wait for the menu to close and fire once then, and
// common-modes timers fire throughout.
#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "menu_fixtures.h"
#include "platform/application.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/qt/qt_status_item.h"
#include "qt_test_application.h"

using namespace std::chrono_literals;
using platform::RunLoopMode;

namespace {

struct Desktop {
    platform::Application& app = testApplication();
    std::shared_ptr<platform::Menu> menu = app.newMenu();
    std::unique_ptr<platform::StatusItem> item = app.systemStatusBar().statusItemWithLength(-2);
    platform::qt::QtMenu& qtMenu() { return dynamic_cast<platform::qt::QtMenu&>(*menu); }
    platform::qt::QtStatusItem& qtItem() { return dynamic_cast<platform::qt::QtStatusItem&>(*item); }
};

// Each opens the menu and returns once it has closed again.
using Opener = void (*)(Desktop&);

void clickIcon(Desktop& desktop, QSystemTrayIcon::ActivationReason reason) {
    emit desktop.qtItem().trayIcon().activated(reason);
    ASSERT_TRUE(desktop.qtMenu().qmenu().isVisible());
    ASSERT_TRUE(spinUntil([&] { return !desktop.qtMenu().qmenu().isVisible(); }));
}

struct OpeningCase {
    const char* name;
    Opener open;
};
void PrintTo(const OpeningCase& opening, std::ostream* out) { *out << opening.name; }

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
    auto delegate = std::make_shared<RebuildingDelegate>();
    delegate->titles = {"Before"};
    desktop.menu->setDelegate(delegate);
    desktop.item->setMenu(desktop.menu);
    delegate->fill(*desktop.menu);

    struct Counts {
        int single = 0, repeating = 0, common = 0;
    };
    auto fired = std::make_shared<Counts>();
    Counts whileOpen;
    QStringList shownWhileOpen;
    int openingsWhileOpen = 0;
    bool visibleWhileOpen = false;

    // Scheduled inside menuWillOpen, so they are certainly added while the menu is tracked.
    delegate->onOpen = [&](platform::Menu&) {
        if (delegate->openings != 1) return;
        delegate->titles = {"Opened", "", "Quit & Leave"};
        auto& loop = testApplication().mainRunLoop();
        loop.addTimer(0.1, false, RunLoopMode::defaultMode, [fired] { ++fired->single; });
        loop.addTimer(0.4, true, RunLoopMode::defaultMode, [fired] { ++fired->repeating; });
        loop.addTimer(0.05, true, RunLoopMode::commonModes, [fired] { ++fired->common; });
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
    EXPECT_EQ(shownWhileOpen, (QStringList{"Opened", "-", "Quit && Leave"}));
    EXPECT_EQ(whileOpen.single, 0);
    EXPECT_EQ(whileOpen.repeating, 0);
    EXPECT_GE(whileOpen.common, 2);

    // The repeating timer was due twice while open; it catches up once, long before its next turn.
    spinFor(50ms);
    EXPECT_EQ(fired->single, 1);
    EXPECT_EQ(fired->repeating, 1);
    EXPECT_TRUE(spinUntil([&] { return fired->repeating >= 2; }));
    EXPECT_EQ(fired->single, 1);
    EXPECT_EQ(delegate->openings, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, MenuOpening, testing::ValuesIn(openings),
                         [](const testing::TestParamInfo<OpeningCase>& info) { return info.param.name; });

TEST(MenuOpening, RunsMenuWillOpenBeforeEveryOpening) {
    Desktop desktop;
    auto delegate = std::make_shared<RebuildingDelegate>();
    desktop.menu->setDelegate(delegate);
    desktop.item->setMenu(desktop.menu);
    std::vector<QStringList> shown;
    delegate->onOpen = [&](platform::Menu&) {
        delegate->titles = {"Opening " + std::to_string(delegate->openings)};
        testApplication().mainRunLoop().addTimer(0.1, false, RunLoopMode::commonModes, [&] {
            shown.push_back(shownTexts(desktop.qtMenu().qmenu()));
            desktop.menu->cancelTracking();
        });
    };
    for (const OpeningCase& opening : openings) opening.open(desktop);

    ASSERT_EQ(shown.size(), std::size(openings));
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], QStringList{QString::fromStdString("Opening " + std::to_string(i + 1))});
}

// A panel's calls hold a default-mode timer back for `hold` (the one tick),
// never for `shown` (the 20 s a menu a panel shows may stay as it was),
// whether or not the panel reports the opening and the close; a reported
// close or a choice lets it go at once.
struct PanelCallsCase {
    const char* name;
    std::function<void(platform::qt::QtMenu&)> calls;
    // Calls again every 150 ms for this long, as a client that keeps asking.
    std::chrono::milliseconds repeatFor;
    // The panel reports the close this long after its calls.
    std::optional<std::chrono::milliseconds> closedAfter;
};

TEST(MenuOpening, PanelCallsHoldTimersBackForOneTickAtMost) {
    constexpr auto shown = 1500ms;
    constexpr auto hold = 600ms;
    const auto askOnly = [](platform::qt::QtMenu& menu) { menu.panelWillShow(); };
    const auto askAndOpen = [](platform::qt::QtMenu& menu) {
        menu.panelWillShow();
        menu.panelOpened();
    };
    const PanelCallsCase cases[] = {
        {"asked for and never reported opened or closed", askOnly, 0ms, std::nullopt},
        {"reported opened and never closed", askAndOpen, 0ms, std::nullopt},
        {"opened without asking", [](platform::qt::QtMenu& menu) { menu.panelOpened(); }, 0ms, std::nullopt},
        {"asked for and opened again and again", askAndOpen, 4000ms, std::nullopt},
        {"asked for and reported closed", askOnly, 0ms, 150ms},
        {"opened and reported closed", askAndOpen, 0ms, 150ms},
    };
    testApplication();
    for (const PanelCallsCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::qt::MenuTracking tracking;
        platform::qt::QtRunLoop loop(tracking, 10 * shown);
        platform::qt::QtMenu menu(tracking, shown, hold);
        auto fired = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
        const auto opened = std::chrono::steady_clock::now();
        c.calls(menu);
        loop.addTimer(0.02, false, RunLoopMode::defaultMode, [fired] { *fired = std::chrono::steady_clock::now(); });
        QTimer again;
        QObject::connect(&again, &QTimer::timeout, [&] {
            if (std::chrono::steady_clock::now() - opened < c.repeatFor) c.calls(menu);
        });
        again.start(150ms);
        if (c.closedAfter) QTimer::singleShot(*c.closedAfter, [&menu] { menu.panelClosed(); });
        ASSERT_TRUE(spinUntil([&] { return fired->has_value(); }));
        EXPECT_GE(**fired - opened, c.closedAfter.value_or(hold));
        EXPECT_LT(**fired - opened, c.closedAfter ? hold : shown);
        if (c.repeatFor == 0ms) {
            EXPECT_FALSE(tracking.isTracking());
        }
    }
}

// A choice from the panel's menu closes it on every panel, whether or not
// the panel says so: the held timer goes once the chosen command has run.
TEST(MenuOpening, APanelChoiceRunsTheEntryShownAndLetsTimersGo) {
    testApplication();
    platform::qt::MenuTracking tracking;
    platform::qt::QtRunLoop loop(tracking, 10s);
    platform::qt::QtMenu menu(tracking, 5s, 2s);
    RebuildingDelegate delegate;
    delegate.titles = {"Resume Masking"};
    delegate.fill(menu);
    menu.panelWillShow();
    menu.panelOpened();
    ASSERT_TRUE(spinUntil([&] { return menu.shown().size() == 1; }));
    // A tick rebuilds behind the open menu; the panel still shows the old title.
    delegate.titles = {"Pause Masking"};
    delegate.fill(menu);
    auto fired = std::make_shared<bool>(false);
    loop.addTimer(0.02, false, RunLoopMode::defaultMode, [fired] { *fired = true; });
    const auto chosen = std::chrono::steady_clock::now();
    menu.panelChose(0);
    ASSERT_TRUE(spinUntil([&] { return *fired; }));
    EXPECT_LT(std::chrono::steady_clock::now() - chosen, 1s);
    EXPECT_EQ(delegate.target->performed, std::vector<std::string>{"chooseResume Masking"});
}

TEST(MenuOpening, AMenuAPanelShowsKeepsItsEntriesUntilItCloses) {
    testApplication();
    platform::qt::MenuTracking tracking;
    platform::qt::QtMenu menu(tracking, 60s, 100ms);
    RebuildingDelegate delegate;
    delegate.titles = {"Pause Masking"};
    delegate.fill(menu);
    menu.panelWillShow();
    menu.panelOpened();
    ASSERT_EQ(menu.shown().size(), 1u);
    // A tick's rebuild while the panel shows the menu.
    spinFor(300ms);
    delegate.titles = {"Resume Masking"};
    delegate.fill(menu);
    spinFor(100ms);
    EXPECT_EQ(menu.shown().front().title(), "Pause Masking");
    menu.panelClosed();
    EXPECT_TRUE(spinUntil([&] { return menu.shown().front().title() == "Resume Masking"; }));
}

TEST(MenuOpening, ARepeatingTimerFiresWithinThePanelBoundWhateverPanelsDo) {
    testApplication();
    platform::qt::MenuTracking tracking;
    constexpr auto bound = 600ms;
    platform::qt::QtRunLoop loop(tracking, bound);
    // The panel's own tracking would last far longer; clients keep opening it.
    platform::qt::QtMenu menu(tracking, 60s);
    std::vector<std::chrono::steady_clock::time_point> fired;
    loop.addTimer(0.1, true, RunLoopMode::defaultMode, [&] { fired.push_back(std::chrono::steady_clock::now()); });
    const auto start = std::chrono::steady_clock::now();
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        menu.panelWillShow();
        menu.panelOpened();
    });
    again.start(50ms);
    spinFor(3s);
    EXPECT_TRUE(tracking.isTracking());
    ASSERT_GE(fired.size(), 3u);
    auto previous = start;
    for (const auto moment : fired) {
        EXPECT_LE(moment - previous, bound + bound / 2);
        previous = moment;
    }
}

TEST(MenuOpening, OurOwnOpenMenuHoldsTimersAsLongAsItIsOpen) {
    testApplication();
    platform::qt::MenuTracking tracking;
    platform::qt::QtRunLoop loop(tracking, 200ms);
    platform::qt::QtMenu menu(tracking, 200ms, 100ms);
    menu.qmenu().addAction(QStringLiteral("Entry"));
    auto fired = std::make_shared<int>(0);
    loop.addTimer(0.05, true, RunLoopMode::defaultMode, [fired] { ++*fired; });
    menu.open({100, 100});
    ASSERT_TRUE(spinUntil([&] { return menu.qmenu().isVisible(); }));
    // A panel's calls meanwhile change nothing.
    menu.panelWillShow();
    menu.panelOpened();
    spinFor(1s);
    EXPECT_EQ(*fired, 0);
    menu.cancelTracking();
    EXPECT_TRUE(spinUntil([&] { return *fired >= 1; }));
}

TEST(MenuOpening, CancelTrackingOfAClosedMenuDoesNothing) {
    Desktop desktop;
    auto fired = std::make_shared<int>(0);
    desktop.menu->cancelTracking();
    testApplication().mainRunLoop().addTimer(0.02, false, RunLoopMode::defaultMode, [fired] { ++*fired; });
    EXPECT_TRUE(spinUntil([&] { return *fired == 1; }));
    EXPECT_FALSE(desktop.qtMenu().qmenu().isVisible());
}

}  // namespace
