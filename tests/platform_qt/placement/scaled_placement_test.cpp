// Scaled X11 screens: which unit a panel's point is in, a menu that covers no
// row of a panel whose edge is not on a whole logical pixel, and one that stays
// within a short or centred panel's length. Every layout as measured on Xvfb.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/qt/placement/menu_off_panels.h"
#include "platform/qt/placement/panel_point.h"
#include "platform/qt/placement/scaled_screen.h"

namespace {

using platform::qt::PanelPoint;
using platform::qt::PanelStrip;
using platform::qt::ScaledScreen;
using platform::qt::ScreenEdge;

// Takes the last column and row, not a size, since a QRect made from two points includes both.
// From 1506 to 1599 is therefore 94 rows. Strips are in the display's pixels.
PanelStrip bottom(int left, int top, int right, int bottomRow) {
    return {ScreenEdge::bottom, QRect(QPoint(left, top), QPoint(right, bottomRow))};
}

// The rectangle is in logical pixels and the factor turns it into the display's: 2560 x 1600 here.
const ScaledScreen twice{{0, 0, 1280, 800}, 2.0};
// The display has 1920 x 1200 pixels. At this factor many whole logical pixels start in the middle
// of a display pixel.
const ScaledScreen halfAgain{{0, 0, 1280, 800}, 1.5};
const ScaledScreen plain{{0, 0, 1280, 800}, 1.0};
// Plasma's centred 800 px panel, 94 pixels deep, on 2560 x 1600.
const PanelStrip plasmaCentred = bottom(880, 1506, 1679, 1599);

// Tries the named point in both units and takes the one that lands on a strip. (12, 783) is on no
// strip as it stands, but doubled it is (24, 1566), inside rows 1532 to 1599, so it was logical.
TEST(ScaledPlacement, ReadsAPanelsPointInTheUnitThatPutsItOnAPanel) {
    using Unit = PanelPoint::Unit;
    const std::vector<PanelStrip> xfceAtTheTop = {{ScreenEdge::top, QRect(0, 0, 2560, 33)}};
    const struct {
        const char* name;
        std::vector<ScaledScreen> screens;
        std::vector<PanelStrip> strips;
        QPoint named;
        // The unit found for this panel earlier. It only settles a point that fits both ways: (12,
        // 15) and its double (24, 30) both lie within the 33 rows at the top. A point on no strip
        // ignores it.
        std::optional<Unit> usual;
        // Scaling is done from the monitor's own origin: on the second monitor, 1280 + (3000 -
        // 1280) / 2 = 2140. Fractions are dropped, so 1583 at 2 becomes 791.
        QPoint logical;
        // Set only when the point itself proves the unit. It stays empty when the earlier unit
        // decided, so that a guess is not taken for new evidence.
        std::optional<Unit> unit;
    } cases[] = {
        {"Plasma at 2 names the display's pixels",
         {twice},
         {plasmaCentred},
         {1639, 1552},
         {},
         {819, 776},
         Unit::native},
        {"Xfce at GDK_SCALE=2 names logical ones",
         {twice},
         {bottom(0, 1532, 2558, 1599)},
         {12, 783},
         {},
         {12, 783},
         Unit::logical},
        {"Xfce at 1 under a tray at 2", {twice}, {bottom(0, 1566, 2559, 1599)}, {12, 1583}, {}, {6, 791}, Unit::native},
        {"LXQt at 1 under a tray at 1.5",
         {halfAgain},
         {bottom(0, 1168, 1919, 1199)},
         {15, 1184},
         {},
         {10, 789},
         Unit::native},
        // Near a top-left corner both readings are on the panel: the unit the panel used before.
        {"both on the panel, nothing told before: as named", {twice}, xfceAtTheTop, {12, 15}, {}, {12, 15}, {}},
        {"both on the panel, the display's pixels before", {twice}, xfceAtTheTop, {12, 15}, Unit::native, {6, 7}, {}},
        {"both on the panel, logical pixels before", {twice}, xfceAtTheTop, {12, 15}, Unit::logical, {12, 15}, {}},
        {"on no panel either way: as named", {twice}, {plasmaCentred}, {500, 300}, Unit::native, {500, 300}, {}},
        {"no strips known: as named", {twice}, {}, {1639, 1552}, {}, {1639, 1552}, {}},
        {"one pixel a point: as named", {plain}, {bottom(0, 750, 1279, 799)}, {1050, 775}, {}, {1050, 775}, {}},
        {"the second of two monitors at 2, in its pixels",
         {plain, {{1280, 0, 1280, 800}, 2.0}},
         {bottom(1280, 1506, 3839, 1599)},
         {3000, 1550},
         {},
         {2140, 775},
         Unit::native},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PanelPoint::Reading reading = PanelPoint::read(c.named, c.screens, c.strips, c.usual);
        EXPECT_EQ(reading.logical, c.logical);
        EXPECT_EQ(reading.unit, c.unit);
    }
}

// Edges that fall inside a logical pixel move into the work area, giving up that pixel. A bottom
// edge at 1567 becomes 783, since 784 would reach display row 1567, the panel's first. A top edge
// at 33 becomes 17, which leaves 800 - 17 = 783 rows.
TEST(ScaledPlacement, RoundsAPanelsEdgeAwayFromThePanel) {
    const struct {
        const char* name;
        ScaledScreen screen;
        QRect native;
        QRect logical;
    } cases[] = {
        {"33 px off the bottom at 2", twice, {0, 0, 2560, 1567}, {0, 0, 1280, 783}},
        {"33 px off the top at 2", twice, {0, 33, 2560, 1567}, {0, 17, 1280, 783}},
        {"32 px off the bottom at 1.5", halfAgain, {0, 0, 1920, 1168}, {0, 0, 1280, 778}},
        {"whole logical pixels", twice, {0, 0, 2560, 1532}, {0, 0, 1280, 766}},
        {"a left panel of 33 px at 2", twice, {33, 0, 2527, 1600}, {17, 0, 1263, 800}},
        {"one pixel a point", plain, {0, 0, 1280, 767}, {0, 0, 1280, 767}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.screen.logicalWithin(c.native), c.logical);
    }
}

// The menu is placed in logical pixels against strips in the display's. Along the panel it stays
// within the strip if it fits: columns 880 to 1679 at 2 are 440 to 840, so the menu starts at 840
// - 208 = 632. A strip of 100 logical pixels is too short for it, and the anchor's x is kept.
TEST(ScaledPlacement, OpensBesideThePanelCoveringNoneOfItsRows) {
    const QSize menu(208, 179);
    const struct {
        const char* name;
        ScaledScreen screen;
        QRect workArea;  // in the display's pixels, as the strips
        std::vector<PanelStrip> strips;
        QRect anchor;
        // In logical pixels, like the anchor. The y comes from the rounded work area: 1168 at 1.5
        // gives 778, and 778 - 179 = 599.
        QPoint at;
    } cases[] = {
        {"LXQt's 32 px panel at 1.5: Qt's work area ends inside its first row",
         halfAgain,
         {0, 0, 1920, 1168},
         {bottom(0, 1168, 1919, 1199)},
         {10, 789, 1, 1},
         {10, 599}},
        {"Xfce's 33 px panel at 2", twice, {0, 0, 2560, 1567}, {bottom(0, 1567, 2559, 1599)}, {6, 791, 1, 1}, {6, 604}},
        {"a 33 px top panel at 2",
         twice,
         {0, 33, 2560, 1567},
         {{ScreenEdge::top, QRect(0, 0, 2560, 33)}},
         {1200, 8, 1, 1},
         {1072, 17}},
        {"Plasma's centred panel at 2: within its length, across from the icon",
         twice,
         {0, 0, 2560, 1506},
         {plasmaCentred},
         {819, 776, 1, 1},
         {632, 574}},
        {"the centred panel's tray end", twice, {0, 0, 2560, 1506}, {plasmaCentred}, {839, 799, 1, 1}, {632, 574}},
        {"a panel shorter than the menu: the work area alone",
         twice,
         {0, 0, 2560, 1506},
         {bottom(1200, 1506, 1399, 1599)},
         {650, 776, 1, 1},
         {650, 574}},
        {"one pixel a point, as without scaling",
         plain,
         {0, 0, 1280, 768},
         {bottom(0, 768, 1279, 799)},
         {15, 784, 1, 1},
         {15, 589}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = platform::qt::menuPositionOffPanels(c.anchor, menu, c.screen, c.workArea, c.strips);
        EXPECT_EQ(at, c.at);
        // Where Qt puts it in the display's pixels: on no row of a panel, and touching the work area's edge.
        const QRect shown = c.screen.nativeWindow(QRect(at, menu));
        // Checked in the display's pixels, because an overlap of a single row can vanish when the
        // strip is rounded to logical ones.
        for (const PanelStrip& strip : c.strips) EXPECT_FALSE(shown.intersects(strip.area));
        // Display rows left free between menu and panel. The first strip tells which side to
        // measure, so a row needs at least one strip, and any edge but the top counts as the
        // bottom. Xfce's row ends at 1565 in an area ending at 1566, a gap of 1.
        const int gap =
            c.strips[0].edge == ScreenEdge::top ? shown.top() - c.workArea.top() : c.workArea.bottom() - shown.bottom();
        EXPECT_GE(gap, 0);
        // Rounding may cost one logical pixel, which is at most two of the display's at these
        // factors. A wider gap would mean the menu had come loose from the panel.
        EXPECT_LE(gap, 2);
    }
}

}  // namespace
