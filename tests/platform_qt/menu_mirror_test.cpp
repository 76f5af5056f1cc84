// The QActions follow the entries in place: what did not change stays the same
// object with the same text, so a panel reading the menu over D-Bus sees nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "menu_fixtures.h"
#include "platform/application.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_window.h"
#include "qt_test_application.h"
#include "support/menu_titles.h"

using namespace std::chrono_literals;

namespace {

// Counts what QMenu passes on to its platform menu: added, removed and changed actions.
class ActionEventCounter final : public QObject {
public:
    // Qt drops an event filter when the filter object is destroyed, so the counter needs no
    // cleanup of its own. It counts from here on, which is why the tests create it after their
    // first rebuild.
    explicit ActionEventCounter(QMenu& menu) { menu.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ActionAdded) ++added;
        if (event->type() == QEvent::ActionRemoved) ++removed;
        if (event->type() == QEvent::ActionChanged) ++changed;
        // Returning false passes the event on to the QMenu, so counting does not alter what the
        // menu does.
        return false;
    }
    int added = 0, removed = 0, changed = 0;
};

const std::vector<std::string> trayTitles =
    support::titles::nine(support::titles::pauseMasking, support::titles::startProbe, "");

struct Mirror {
    std::shared_ptr<platform::Menu> menu = testApplication().newMenu();
    RebuildingDelegate rebuilder;
    platform::qt::QtMenu& qtMenu() { return dynamic_cast<platform::qt::QtMenu&>(*menu); }
    QList<QAction*> actions() { return qtMenu().qmenu().actions(); }
    // Fills the menu directly, without menuWillOpen, so `openings` stays as it was. The QActions
    // follow only once the event loop runs, so without the spin a caller would still read the
    // previous ones.
    void rebuild(std::vector<std::string> titles) {
        rebuilder.titles = std::move(titles);
        rebuilder.fill(*menu);
        spinFor(20ms);
    }
};

struct RebuildCase {
    const char* name;
    std::vector<std::string> titles;
    // Also fixes the expected counts: with nine actions before and a value of 2, positions 0 and 1
    // survive and seven actions are removed.
    int firstReplaced;  // actions before this position stay the same objects
    // Positions below firstReplaced whose action survives but takes a new text.
    std::vector<int> retitled;
};
void PrintTo(const RebuildCase& rebuild, std::ostream* out) { *out << rebuild.name; }

class MenuMirror : public testing::TestWithParam<RebuildCase> {};

TEST_P(MenuMirror, ChangesOnlyWhatChanged) {
    const RebuildCase& rebuild = GetParam();
    Mirror mirror;
    mirror.rebuild(trayTitles);
    const QList<QAction*> before = mirror.actions();
    // A QPointer turns null when its action is destroyed. Comparing raw addresses alone could be
    // fooled by a new action allocated where an old one was.
    QList<QPointer<QAction>> alive;
    for (QAction* action : before) alive << action;
    ActionEventCounter events(mirror.qtMenu().qmenu());
    // Sized before the connections are made and not resized later, because each lambda writes into
    // it by reference. The menu's events give only a total; these signals tell which position
    // changed.
    std::vector<int> changedSignals(size_t(before.size()), 0);
    for (qsizetype i = 0; i < before.size(); ++i)
        QObject::connect(before[i], &QAction::changed, [&changedSignals, i] { ++changedSignals[size_t(i)]; });

    mirror.rebuild(rebuild.titles);

    const QList<QAction*> after = mirror.actions();
    // Stops the test on a wrong count, since the loop below indexes `after` by position.
    ASSERT_EQ(size_t(after.size()), rebuild.titles.size());
    for (int i = 0; i < rebuild.firstReplaced; ++i) {
        EXPECT_TRUE(alive[i]) << "position " << i;
        EXPECT_EQ(after[i], before[i]) << "position " << i;
    }
    // Replaced actions must be destroyed, not merely taken out of the menu. With firstReplaced at
    // 9 the loop has nothing to check.
    for (qsizetype i = rebuild.firstReplaced; i < before.size(); ++i) EXPECT_FALSE(alive[i]) << "position " << i;
    for (int i = 0; i < rebuild.firstReplaced; ++i) {
        const bool retitled = std::count(rebuild.retitled.begin(), rebuild.retitled.end(), i) > 0;
        EXPECT_EQ(changedSignals[size_t(i)], retitled ? 1 : 0) << "position " << i;
    }
    // One event for each new title: "twoTitles" allows exactly two, so setting an unchanged text
    // again, or one text in several steps, would fail.
    EXPECT_EQ(events.changed, int(rebuild.retitled.size()));
    // For "separatorWhereAnEntryWas" this is 9 - 2 = 7 removed, and the line below expects 9 - 2 =
    // 7 added. "fewer" gives 7 and 0, "more" gives 0 and 1.
    EXPECT_EQ(events.removed, int(before.size()) - rebuild.firstReplaced);
    EXPECT_EQ(events.added, int(rebuild.titles.size()) - rebuild.firstReplaced);

    // Titles go through menuText because Qt takes a single ampersand in an action's text as a
    // mnemonic marker.
    QStringList expected;
    for (const std::string& title : rebuild.titles)
        expected << (title.empty() ? QStringLiteral("-") : platform::qt::menuText(title));
    EXPECT_EQ(shownTexts(mirror.qtMenu().qmenu()), expected);
}

// Takes the list by value, so trayTitles itself is untouched and calls can be nested. The position
// must be within the list, as the index is not checked.
std::vector<std::string> with(std::vector<std::string> titles, size_t position, std::string title) {
    titles[position] = std::move(title);
    return titles;
}

// A new title keeps its action, but an entry that becomes a separator does not: that action and
// those after it are replaced, hence 2 with nothing retitled.
INSTANTIATE_TEST_SUITE_P(
    Rebuilds, MenuMirror,
    testing::Values(RebuildCase{"unchanged", trayTitles, 9, {}},
                    RebuildCase{"oneTitle", with(trayTitles, 0, support::titles::resumeMasking), 9, {0}},
                    RebuildCase{"twoTitles",
                                with(with(trayTitles, 0, support::titles::resumeMasking), 5,
                                     support::titles::stopProbe),
                                9,
                                {0, 5}},
                    RebuildCase{"separatorWhereAnEntryWas", with(trayTitles, 2, ""), 2, {}},
                    RebuildCase{"fewer", {"Pause Masking", "Settings…"}, 2, {}},
                    RebuildCase{"more",
                                [] {
                                    // Appending to a copy leaves the nine earlier positions as
                                    // they were, so only one action may be added.
                                    auto titles = trayTitles;
                                    titles.push_back("Extra");
                                    return titles;
                                }(),
                                9,
                                {}},
                    RebuildCase{"empty", {}, 0, {}}),
    [](const testing::TestParamInfo<RebuildCase>& info) { return info.param.name; });

TEST(MenuMirror, FollowsTheEntriesOnlyAfterTheRebuildIsComplete) {
    Mirror mirror;
    mirror.rebuild(trayTitles);
    ActionEventCounter events(mirror.qtMenu().qmenu());
    mirror.menu->removeAllItems();
    // The entries are already gone, but the event loop has not run since, so the nine QActions are
    // still in place.
    EXPECT_EQ(mirror.actions().size(), 9);
    mirror.rebuilder.fill(*mirror.menu);
    spinFor(20ms);
    // The counters only go up, so a sum of zero means that each of them is zero.
    EXPECT_EQ(events.added + events.removed + events.changed, 0);
}

TEST(MenuMirror, ARebuildUndoneBeforeTheQActionsFollowChangesNothingAndTheNextStillFollows) {
    Mirror mirror;
    mirror.rebuild(trayTitles);
    const QList<QAction*> before = mirror.actions();
    ActionEventCounter events(mirror.qtMenu().qmenu());
    mirror.rebuilder.titles = with(trayTitles, 0, support::titles::resumeMasking);
    // Filled without spinning, so the new title is still pending when the next line puts the old
    // titles back.
    mirror.rebuilder.fill(*mirror.menu);
    mirror.rebuild(trayTitles);
    EXPECT_EQ(events.added + events.removed + events.changed, 0);
    // Compares pointers, so the actions must be the same objects in the same order, not
    // equal-looking new ones.
    EXPECT_EQ(mirror.actions(), before);
    EXPECT_EQ(mirror.actions().first()->text(), QStringLiteral("Pause Masking"));

    // The undone rebuild must not leave the menu believing that an update is still pending, or
    // this one would never reach the QActions.
    mirror.rebuild(with(trayTitles, 0, support::titles::resumeMasking));
    EXPECT_EQ(mirror.actions().first()->text(), QString::fromUtf8(support::titles::resumeMasking));
    EXPECT_EQ(events.changed, 1);
}

// Chooses the first entry with the keyboard once the menu is open, or closes it.
void answerWhenOpen(platform::Menu& menu, bool choose) {
    // Must be called before popUp, which returns only once the menu has closed. The timer uses the
    // common modes because a default-mode one would be held while the menu is open. It keeps a
    // reference to the menu, which has to live until it fires.
    testApplication().mainRunLoop().addTimer(0.2, false, platform::RunLoopMode::commonModes, [&menu, choose] {
        auto& qmenu = dynamic_cast<platform::qt::QtMenu&>(menu).qmenu();
        if (!choose) {
            menu.cancelTracking();
            return;
        }
        // No entry is highlighted when the menu opens, so Down moves to the first and Return
        // chooses it. The events go straight to the QMenu and do not depend on which window has
        // the keyboard.
        for (int key : {Qt::Key_Down, Qt::Key_Return}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(&qmenu, &press);
        }
    });
}

TEST(MenuChoice, CallsTheChosenEntrysSelectorOnItsTargetOnTheMainThread) {
    for (const bool choose : {true, false}) {
        Mirror mirror;
        mirror.rebuild({"First", "Second"});
        auto anchor = testApplication().newWindow({{500, 500}, {10, 10}}, platform::borderlessStyleMask,
                                                  platform::BackingStore::buffered, false);
        anchor->orderFrontRegardless();
        answerWhenOpen(*mirror.menu, choose);

        // popUp returns true when an entry was chosen and false when the menu was cancelled.
        EXPECT_EQ(mirror.menu->popUp(nullptr, {0, 0}, anchor->contentView()), choose);

        // Leaves time for a command that arrives after popUp has returned, and in the cancelled
        // round for one that must not arrive at all.
        spinFor(50ms);
        const std::vector<std::string> expected =
            choose ? std::vector<std::string>{"chooseFirst"} : std::vector<std::string>{};
        EXPECT_EQ(mirror.rebuilder.target->performed, expected) << (choose ? "chosen" : "cancelled");
        // onMainThread is set only by perform, so it says nothing in the cancelled round.
        if (choose) {
            EXPECT_TRUE(mirror.rebuilder.target->onMainThread);
        }
    }
}

// Each chooses the first entry, the menu open across a default-mode timer that came due.
using HeldChoosing = void (*)(Mirror& mirror, const std::function<void()>& timer);

void chooseWithTheKeyboard(Mirror& mirror, const std::function<void()>& timer) {
    auto anchor = testApplication().newWindow({{500, 500}, {10, 10}}, platform::borderlessStyleMask,
                                              platform::BackingStore::buffered, false);
    anchor->orderFrontRegardless();
    // Due while the menu is open: the keyboard chooses at 0.2 s.
    testApplication().mainRunLoop().addTimer(0.1, false, platform::RunLoopMode::defaultMode, timer);
    answerWhenOpen(*mirror.menu, true);
    EXPECT_TRUE(mirror.menu->popUp(nullptr, {0, 0}, anchor->contentView()));
}

void chooseInAPanel(Mirror& mirror, const std::function<void()>& timer) {
    mirror.qtMenu().panelMenu().panelWillShow();
    testApplication().mainRunLoop().addTimer(0.02, false, platform::RunLoopMode::defaultMode, timer);
    // The timer was due after 20 ms, so a still empty list after 100 ms shows that the panel's
    // opening holds it back.
    spinFor(100ms);
    EXPECT_TRUE(mirror.rebuilder.target->performed.empty());
    mirror.qtMenu().panelMenu().panelChose(0);
}

struct HeldChoiceCase {
    const char* name;
    HeldChoosing choose;
};
void PrintTo(const HeldChoiceCase& choice, std::ostream* out) { *out << choice.name; }

class HeldChoice : public testing::TestWithParam<HeldChoiceCase> {};

// A tick held back by the open menu runs after the command the user chose, not before it.
TEST_P(HeldChoice, RunsTheChosenCommandBeforeTheTimersTheMenuHeld) {
    Mirror mirror;
    mirror.rebuild({"First", "Second"});
    // The command and the tick append to the same list, so its order is the order in which they
    // ran.
    auto& performed = mirror.rebuilder.target->performed;
    GetParam().choose(mirror, [&performed] { performed.emplace_back("tick"); });
    EXPECT_TRUE(spinUntil([&] { return performed.size() >= 2; }));
    // A command or tick that ran twice would show up as a third element.
    spinFor(50ms);
    EXPECT_EQ(performed, (std::vector<std::string>{"chooseFirst", "tick"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, HeldChoice,
                         testing::Values(HeldChoiceCase{"keyboardInAPopUp", chooseWithTheKeyboard},
                                         HeldChoiceCase{"clickInAPanel", chooseInAPanel}),
                         [](const testing::TestParamInfo<HeldChoiceCase>& info) { return info.param.name; });

TEST(MenuChoice, CallsTheEntryThatWasShownEvenIfARebuildReplacedItMeanwhile) {
    Mirror mirror;
    mirror.rebuild({"First"});
    QAction* shown = mirror.actions().front();
    // There is no spin between here and the trigger, so `shown` still exists while the menu
    // already holds only a separator. Looking the entry up by position at that moment would find
    // nothing to perform.
    mirror.menu->removeAllItems();
    mirror.menu->addItem(platform::MenuItem::separatorItem());
    shown->trigger();
    spinFor(50ms);
    EXPECT_EQ(mirror.rebuilder.target->performed, std::vector<std::string>{"chooseFirst"});
}

TEST(MenuPopUp, OpensAtTheLowerLeftCornerOfTheView) {
    // Called for its effect: Qt needs its application object before a widget is created.
    testApplication();
    platform::qt::QtWindow anchor({{200, 100}, {10, 10}});
    anchor.orderFrontRegardless();
    ASSERT_TRUE(spinUntil([&] { return anchor.widget().isVisible(); }));
    // View coordinates start at the lower left and grow upwards, while Qt's grow downwards.
    // QRect::bottom() is top + height - 1, so with a height of 10 the view's y of 0 is top + 10,
    // and its y of 10 is top.
    const QRect geometry = anchor.widget().geometry();
    EXPECT_EQ(dynamic_cast<platform::qt::QtView&>(anchor.contentView()).globalPosition({0, 0}),
              QPoint(geometry.left(), geometry.bottom() + 1));
    EXPECT_EQ(dynamic_cast<platform::qt::QtView&>(anchor.contentView()).globalPosition({3, 10}),
              QPoint(geometry.left() + 3, geometry.top()));
}

}  // namespace
