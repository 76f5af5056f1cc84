// Where a menu opens on a desktop of given screens and work areas, and the
// desktop's frames in our layer's terms, with no display needed.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "platform/qt/placement/menu_placement.h"
#include "platform/qt/placement/panel_point.h"
#include "platform/qt/placement/screen_coordinates.h"

namespace {

using platform::Rect;
using platform::qt::flippedVertically;
using platform::qt::toRect;
using platform::qt::virtualDesktopTop;

// One desktop layout and what it must become. framesYUp runs parallel to screens and is read with
// the same index, so a row needs one frame for each screen, in the same order.
struct DesktopCase {
    const char* name;
    QList<QRect> screens;  // as Qt places them, y downward
    // The lowest edge of all the screens in Qt's terms, as the largest y plus height: a screen 800
    // high starting at y 1080 gives 1880, and one 600 high starting at y 50 gives 650.
    int top;
    // A frame's y is top minus the screen's y and height. Under a top of 1080, a screen 800 high
    // at y 0 lands at 280, and one 600 high at y -600 lands at 1080.
    std::vector<Rect> framesYUp;
};

// Flips each screen about the top of the whole desktop, not about its own height, so that screens
// of different heights keep their places relative to each other.
TEST(ScreenFrames, TurnQtGeometriesIntoFramesWithYUpward) {
    const DesktopCase cases[] = {
        {"one screen", {{0, 0, 1280, 800}}, 800, {{{0, 0}, {1280, 800}}}},
        {"side by side, the second shorter",
         {{0, 0, 1920, 1080}, {1920, 0, 1280, 800}},
         1080,
         {{{0, 0}, {1920, 1080}}, {{1920, 280}, {1280, 800}}}},
        {"second below the first",
         {{0, 0, 1920, 1080}, {0, 1080, 1280, 800}},
         1880,
         {{{0, 800}, {1920, 1080}}, {{0, 0}, {1280, 800}}}},
        {"second above the first, at negative y",
         {{0, 0, 1920, 1080}, {100, -600, 800, 600}},
         1080,
         {{{0, 0}, {1920, 1080}}, {{100, 1080}, {800, 600}}}},
        {"offset origin", {{100, 50, 800, 600}}, 650, {{{100, 0}, {800, 600}}}},
    };
    for (const DesktopCase& desktop : cases) {
        SCOPED_TRACE(desktop.name);
        // Fatal, because each frame below is computed from this top, and a wrong one would fail
        // them all.
        ASSERT_EQ(virtualDesktopTop(desktop.screens), desktop.top);
        for (qsizetype i = 0; i < desktop.screens.size(); ++i) {
            const Rect frame = flippedVertically(toRect(desktop.screens[i]), desktop.top);
            EXPECT_EQ(frame, desktop.framesYUp[size_t(i)]) << "screen " << i;
            // The flip is its own inverse with the same top: a frame at y 280 and 800 high goes
            // back to 1080 - 280 - 800 = 0. The way back to Qt's rectangle must lose nothing.
            EXPECT_EQ(platform::qt::toQRect(flippedVertically(frame, desktop.top)), desktop.screens[i]);
        }
    }
}

// An empty list has no lowest edge to take, so the result is pinned to 0 here.
TEST(ScreenFrames, NoScreensGiveATopOfZero) { EXPECT_EQ(virtualDesktopTop({}), 0); }

// The menu goes on the side of the anchor that faces away from the panel, then is moved along the
// panel until it fits. An icon at x 1200 in a top panel gives y 24, and x 1080 because 1280 - 200
// is the last place where the menu fits. Near a corner, top or bottom wins over the sides.
TEST(MenuPlacement, OpensBesideTheAnchorAwayFromThePanelInsideTheWorkArea) {
    const QRect screen(0, 0, 1280, 800);
    const QSize menu(200, 250);
    const struct {
        const char* name;
        // Equal to the screen when no panel reserves space. The panel's depth is then estimated
        // from the anchor: a 19 px icon with 2 px beyond it means 2 + 19 + 2 = 23, and a point 17
        // px from the top means 34.
        QRect workArea;
        // Either an icon's rectangle or a single clicked point, given as 1 by 1.
        QRect anchor;
        // The menu's top-left corner. For the point at y 786, 13 rows lie below it, so the panel
        // is taken as 26 deep and the menu starts at 800 - 26 - 250 = 524.
        QPoint position;
    } cases[] = {
        {"icon in a top panel", screen, {1200, 0, 24, 24}, {1080, 24}},
        {"icon in a bottom panel", screen, {600, 776, 24, 24}, {600, 526}},
        {"icon at the left end of a top panel", screen, {0, 0, 24, 24}, {0, 24}},
        {"icon in the top-right corner opens below", screen, {1256, 0, 24, 24}, {1080, 24}},
        {"icon in a panel on the right", screen, {1256, 400, 24, 24}, {1056, 400}},
        {"icon in a panel on the left, low down", screen, {0, 700, 24, 24}, {24, 550}},
        {"point clicked in the middle opens away from the nearer edge", screen, {640, 400, 1, 1}, {640, 150}},
        {"point near the top", screen, {300, 100, 1, 1}, {300, 101}},
        {"point near the left edge: the panel assumed twice as wide", screen, {10, 300, 1, 1}, {20, 300}},
        {"point in a top bar that reserves no space", screen, {1263, 17, 1, 1}, {1080, 34}},
        {"icon in a 23 px bottom bar that reserves no space (i3bar)", screen, {1259, 779, 19, 19}, {1080, 527}},
        {"icon in a 23 px top bar that reserves no space", screen, {1259, 2, 19, 19}, {1080, 23}},
        {"point in a bottom bar that reserves no space", screen, {640, 786, 1, 1}, {640, 524}},
        {"point clicked in a bottom panel that reserves its space", {0, 0, 1280, 756}, {620, 790, 1, 1}, {620, 506}},
        {"point clicked on the panel's upper edge", {0, 0, 1280, 756}, {620, 756, 1, 1}, {620, 506}},
        {"point in a top panel that reserves its space", {0, 30, 1280, 770}, {1270, 5, 1, 1}, {1080, 30}},
        {"point in a left panel that reserves its space", {48, 0, 1232, 800}, {10, 780, 1, 1}, {48, 550}},
        {"point in a right panel that reserves its space", {0, 0, 1232, 800}, {1270, 20, 1, 1}, {1032, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint position = platform::qt::menuPositionBeside(c.anchor, menu, screen, c.workArea);
        EXPECT_EQ(position, c.position);
        const QRect placed(position, menu);
        // Checked apart from the exact position, so that a row with a mistaken expectation cannot
        // pass with a menu that reaches over a reserved panel.
        EXPECT_TRUE(c.workArea.contains(placed));
        // The menu must leave the anchor uncovered. The taller menu checked after the loop is held
        // to neither of these two rules, since it cannot fit.
        EXPECT_FALSE(placed.intersects(c.anchor));
    }
    // Taller than the screen: from the top of the work area.
    EXPECT_EQ(platform::qt::menuPositionBeside({100, 100, 24, 24}, {200, 900}, screen, screen), QPoint(100, 0));
}

// A point from outside is brought to the nearest pixel of the screen before a menu is placed by
// it. The extreme ints are there because adding a size to them would overflow.
TEST(MenuPlacement, TakesAnyPointAPanelSendsOntoTheScreen) {
    constexpr int most = std::numeric_limits<int>::max();
    constexpr int least = std::numeric_limits<int>::min();
    const QRect screen(100, 50, 1280, 800);
    const struct {
        const char* name;
        QPoint point;
        // The last pixel is one less than origin plus size: 100 + 1280 - 1 = 1379 and 50 + 800 - 1
        // = 849. Each axis is limited on its own, as the mixed row shows.
        QRect anchor;
    } cases[] = {
        {"on the screen", {700, 500}, {700, 500, 1, 1}},
        {"largest ints", {most, most}, {1379, 849, 1, 1}},
        {"smallest ints", {least, least}, {100, 50, 1, 1}},
        {"negative", {-5, 300}, {100, 300, 1, 1}},
        {"largest x, smallest y", {most, least}, {1379, 50, 1, 1}},
    };
    const QSize menu(200, 250);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect anchor = platform::qt::pointAnchor(c.point, screen);
        EXPECT_EQ(anchor, c.anchor);
        // The screen stands in for the work area too, as if no panel reserved space, so the anchor
        // alone decides the side.
        const QRect placed(platform::qt::menuPositionBeside(anchor, menu, screen, screen), menu);
        EXPECT_TRUE(screen.contains(placed));
        EXPECT_FALSE(placed.intersects(anchor));
    }
    // An empty screen has no pixel to move the point to, so the anchor must come back empty
    // instead of as a made-up place.
    EXPECT_TRUE(platform::qt::pointAnchor({most, most}, QRect()).isEmpty());
}

// A point with x 0 or y 0 is believed only if a panel reserves that edge. So (0, 27) is refused
// beside a top panel, while (1190, 27) passes, and (0, 700) passes in a left panel. With no
// reserved space at all, every point here passes.
TEST(MenuPlacement, TakesAPointThatCanBeOnTheIconAndNoOther) {
    const QRect screen(0, 0, 1280, 800);
    const QRect mate(0, 27, 1280, 749);  // a 27 px top panel, a 24 px bottom one
    const QRect topPanel(0, 27, 1280, 773);
    const QRect lxqt(0, 0, 1280, 768);
    const QRect plasma(0, 0, 1280, 750);
    const QRect leftPanel(48, 0, 1232, 800);
    const struct {
        const char* name;
        QRect workArea;
        QPoint point;
        // False means the point must not be used as the icon's place, although it does lie on the
        // screen.
        bool canBeIcon;
    } cases[] = {
        // What the real panels sent for a click on the icon.
        {"MATE: a point of the notification area's own window", mate, {0, 27}, false},
        {"LXQt: the icon at the left end of a bottom panel", lxqt, {15, 784}, true},
        {"Plasma: the icon near the right end of a bottom panel", plasma, {1050, 775}, true},
        // The rule at its edges.
        {"the same point beside a top panel alone", topPanel, {0, 27}, false},
        {"x 0 beside a bottom panel", lxqt, {0, 500}, false},
        {"y 0 beside a bottom panel", lxqt, {1200, 0}, false},
        {"y 0 in a top panel", topPanel, {1200, 0}, true},
        {"x 0 in a left panel", leftPanel, {0, 700}, true},
        {"on a bottom panel's inner edge", lxqt, {1190, 768}, true},
        {"just below a top panel", topPanel, {1190, 27}, true},
        {"no panel found: nothing to tell a point by", screen, {0, 27}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::qt::pointCanBeIcon(c.point, screen, c.workArea), c.canBeIcon);
    }
}

// Compares the work area with the screen to find the one edge that lost space. An area from y 28
// with height 728 ends at 756, short of both top and bottom, so it names no edge.
TEST(MenuPlacement, FindsThePanelFromTheWorkArea) {
    using platform::qt::ScreenEdge;
    const QRect screen(0, 0, 1280, 800);
    const struct {
        const char* name;
        QRect workArea;
        std::optional<ScreenEdge> edge;
        // One pixel in a corner of the screen, on the panel if one edge was found: bottom right
        // for a bottom or right panel, bottom left for a left one, top right otherwise.
        QRect corner;
    } cases[] = {
        {"no panel reserves space: top right", screen, std::nullopt, {1279, 0, 1, 1}},
        {"top panel", {0, 28, 1280, 772}, ScreenEdge::top, {1279, 0, 1, 1}},
        {"bottom panel", {0, 0, 1280, 756}, ScreenEdge::bottom, {1279, 799, 1, 1}},
        {"left panel", {48, 0, 1232, 800}, ScreenEdge::left, {0, 799, 1, 1}},
        {"right panel", {0, 0, 1232, 800}, ScreenEdge::right, {1279, 799, 1, 1}},
        {"panels at top and bottom: no one edge", {0, 28, 1280, 728}, std::nullopt, {1279, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::qt::panelEdge(screen, c.workArea), c.edge);
        const QRect corner = platform::qt::panelCornerAnchor(screen, c.workArea);
        EXPECT_EQ(corner, c.corner);
        // The menu then opens inside the work area, off the panel.
        const QRect placed(platform::qt::menuPositionBeside(corner, {200, 250}, screen, c.workArea), QSize(200, 250));
        // The corner lies outside the work area when a panel was found, so the placement has to
        // bring the menu back in: a bottom panel from row 756 gives y 756 - 250 = 506.
        EXPECT_TRUE(c.workArea.contains(placed));
    }
}

}  // namespace
