// Where a Wayland menu opens beside the bar, and what the compositor's placing
// of pop-ups tells of the panels, with no compositor needed.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/qt/placement/menu_placement.h"
#include "platform/qt/wayland/bar_space.h"
#include "platform/qt/wayland/wayland_menu_anchor.h"

namespace {

TEST(MenuPlacement, OpensBesideTheBarInsideAnAnchorTheCompositorPlaces) {
    // GNOME: the anchor covers the output as far as Qt knows; mutter puts it under the top bar.
    const QRect screen(0, 0, 1280, 800);
    // At 247 px wide, the menu can start no further right than 1280 - 247 = 1033, the x expected
    // wherever the point lies closer to the right edge than that.
    const QSize menu(247, 200);
    // The screen serves as both output and free area here, since no bar's size is known to Qt in
    // this case.
    const auto beside = [&](QPoint point) {
        return platform::qt::menuPositionBeside(platform::qt::pointAnchor(point, screen), menu, screen, screen);
    };
    const struct {
        const char* name;
        std::optional<QPoint> point;
        QPoint at;
    } cases[] = {
        {"before any point: the tray end of a top bar", std::nullopt, {1033, 0}},
        {"the icon near the right end of the top bar", QPoint(1136, 16), {1033, 0}},
        {"an icon mid-bar", QPoint(300, 16), {beside({300, 16}).x(), 0}},
        {"a bottom bar: above it, as chosen", QPoint(1050, 780), beside({1050, 780})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a point the position handed over is a mere (0, 0), yet x 1033 is expected:
        // besideBar has to find the tray end from the screen and the menu's width, not from this
        // argument.
        const QPoint menuAt = c.point ? beside(*c.point) : QPoint(0, 0);
        EXPECT_EQ(platform::qt::besideBar(screen, menuAt, c.point, menu), c.at);
    }
}

TEST(MenuPlacement, TellsEachEdgesBarFromWhereTheCompositorPutPopUps) {
    // One axis of an 800 px output; the probe is what layer-shell bars leave of it.
    const struct {
        const char* name;
        int probeLength;
        // Where pop-ups pushed out past the probe's start and end came to rest, counted from the
        // probe's own start. In a 766 px probe, -1 or 766 means the pop-up got out, so a bar's
        // room lies on that side; 0 or 765 means the output's edge held it. On a full 800 px
        // probe, 755 instead of 799 shows 44 px kept free at the end.
        std::optional<int> before, after;
        // unplaced holds the length known to be taken when its side is not: 800 - 766 = 34 without
        // pop-up answers, 800 - 732 = 68 when there is room on both sides. It is then counted in
        // neither start nor end.
        int start, end, unplaced;
    } cases[] = {
        {"a 34 px layer-shell bar at the start (waybar at the top or on the left)", 766, -1, 765, 34, 0, 0},
        {"the same bar at the end", 766, 0, 766, 0, 34, 0},
        {"KWin, Plasma's 44 px panel at the end: pop-ups kept off it", 800, 0, 755, 0, 44, 0},
        {"KWin, Plasma's 44 px panel at the start", 800, 44, 799, 44, 0, 0},
        {"no panel at all", 800, 0, 799, 0, 0, 0},
        {"no answer about pop-ups: the bar's side unknown", 766, std::nullopt, std::nullopt, 0, 0, 34},
        {"room on both sides: which bar is where unknown", 732, -1, 732, 0, 0, 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::qt::AxisSpace space = platform::qt::axisSpaceFrom(800, c.probeLength, c.before, c.after);
        EXPECT_EQ(space.start, c.start);
        EXPECT_EQ(space.end, c.end);
        EXPECT_EQ(space.unplaced, c.unplaced);
    }
}

// Where the tray's own menu opens on a layer shell: the icon judged from the
// click's points, its output, and the menu beside the bar there.
QPoint layerShellOpening(const std::vector<platform::qt::OutputBars>& outputs, std::optional<QPoint> pointer,
                         std::optional<QPoint> named) {
    // The expected corners follow from this size: 1280 - 208 = 1072 is the rightmost x on the
    // first output, and above a 34 px bottom bar y is 800 - 34 - 179 = 587.
    const QSize menu(208, 179);
    // The pointer goes before the named point if it lies on a bar: (17, 17) against (9, 17) opens
    // at x 17. A point off the bars is passed over, and if neither is on one there is no icon.
    const std::optional<QPoint> icon = platform::qt::iconOnBars(outputs, pointer, named);
    // Without an icon the output that has a bar is chosen, even if it is not the first. The result
    // is dereferenced directly, so each row needs at least one output.
    const platform::qt::OutputBars& bars = outputs[*platform::qt::barOutput(outputs, icon)];
    // The icon matters here when no bar is told: at y 778 it is 21 px from the last row, 799, so
    // the bar is taken to be 42 px deep and the menu opens at 800 - 42 - 179 = 579.
    const QRect area = platform::qt::barFreeArea(bars, icon);
    // With no icon the menu goes to the end of the bar where trays sit: the right end of a top or
    // bottom bar, the bottom end of a left one.
    const QRect anchor = icon ? QRect(*icon, QSize(1, 1)) : platform::qt::panelCornerAnchor(bars.output, area);
    // The menu starts at the anchor along the bar and is pushed back to fit: an icon at y 633
    // beside a left panel would end the menu at 812, so it opens at 800 - 179 = 621.
    return platform::qt::menuPositionBeside(anchor, menu, bars.output, area);
}

TEST(MenuPlacement, OpensOnTheBarsOutputBesideTheBarAndAcrossTheIcon) {
    const QRect first(0, 0, 1280, 800);
    // Points and results share one coordinate space across outputs, so the rightmost x here is
    // 2560 - 208 = 2352.
    const QRect second(1280, 0, 1280, 800);
    const auto bar = [](int top, int bottom, int left) {
        platform::qt::BarSpace space;
        space.top = top;
        space.bottom = bottom;
        space.left = left;
        return space;
    };
    const platform::qt::BarSpace none;
    const struct {
        const char* name;
        std::vector<platform::qt::OutputBars> outputs;
        // pointer is where the mouse was at the click, named the point the tray host gave for the
        // icon, which may be relative to the icon itself, as (9, 17) is.
        std::optional<QPoint> pointer, named;
        QPoint at;
    } cases[] = {
        {"waybar at the top, before any click: its tray end", {{first, bar(34, 0, 0)}}, {}, {}, {1072, 34}},
        {"waybar at the bottom, before any click", {{first, bar(0, 34, 0)}}, {}, {}, {1072, 587}},
        {"waybar at the bottom names its icon's own point, (9, 17), not on the bar: the tray end",
         {{first, bar(0, 34, 0)}},
         {},
         QPoint(9, 17),
         {1072, 587}},
        {"the same, the pointer on the icon", {{first, bar(0, 34, 0)}}, QPoint(1263, 783), QPoint(9, 17), {1072, 587}},
        {"waybar's tray on the left, the pointer on the icon",
         {{first, bar(34, 0, 0)}},
         QPoint(17, 17),
         QPoint(9, 17),
         {17, 34}},
        {"a bar at the bottom, an icon mid-bar", {{first, bar(0, 34, 0)}}, QPoint(600, 783), {}, {600, 587}},
        {"waybar on the second output only, before any click",
         {{first, none}, {second, bar(34, 0, 0)}},
         {},
         {},
         {2352, 34}},
        {"the same, its icon's own point lies on the first output, where no bar is",
         {{first, none}, {second, bar(34, 0, 0)}},
         {},
         QPoint(9, 17),
         {2352, 34}},
        {"the same, the pointer on the icon",
         {{first, none}, {second, bar(34, 0, 0)}},
         QPoint(2543, 17),
         QPoint(9, 17),
         {2352, 34}},
        {"Plasma's panel on the second output, its tray at the panel's left",
         {{first, none}, {second, bar(0, 44, 0)}},
         QPoint(1301, 785),
         QPoint(1301, 785),
         {1301, 577}},
        {"the same before any click", {{first, none}, {second, bar(0, 44, 0)}}, {}, {}, {2352, 577}},
        {"Plasma's panel on the left edge: beside it, the icon's row",
         {{first, bar(0, 0, 44)}},
         QPoint(22, 633),
         QPoint(22, 633),
         {44, 621}},
        {"the same before any click: at the panel's bottom end", {{first, bar(0, 0, 44)}}, {}, {}, {44, 621}},
        {"a pointer elsewhere than on a bar is not the icon",
         {{first, bar(0, 44, 0)}},
         QPoint(600, 300),
         QPoint(1084, 778),
         {1072, 577}},
        {"no bar told: every point is taken, the bar reaching twice as far as the point",
         {{first, none}},
         {},
         QPoint(1084, 778),
         {1072, 579}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(layerShellOpening(c.outputs, c.pointer, c.named), c.at);
    }
}

}  // namespace
