// Where a Wayland menu opens beside the bar, and what the compositor's placing
// of pop-ups tells of the panels, with no compositor needed.
#include <gtest/gtest.h>

#include <optional>

#include "platform/qt/placement/menu_placement.h"
#include "platform/qt/wayland/layer_shell_probe.h"
#include "platform/qt/wayland/wayland_menu_anchor.h"

namespace {

TEST(MenuPlacement, OpensBesideTheBarInsideAnAnchorTheCompositorPlaces) {
    // GNOME: the anchor covers the output as far as Qt knows; mutter puts it under the top bar.
    const QRect screen(0, 0, 1280, 800);
    const QSize menu(247, 200);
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
        const QPoint menuAt = c.point ? beside(*c.point) : QPoint(0, 0);
        EXPECT_EQ(platform::qt::besideBar(screen, menuAt, c.point, menu), c.at);
    }
}

TEST(MenuPlacement, TellsThePanelsSideFromWhereTheCompositorPutPopUps) {
    // A 1280x800 output; the probe is what layer-shell bars leave of it.
    const struct {
        const char* name;
        int probeHeight;
        std::optional<int> above, below;
        int top, bottom, unplaced;
    } cases[] = {
        {"a 34 px layer-shell bar at the top (sway and waybar)", 766, -1, 765, 34, 0, 0},
        {"the same bar at the bottom", 766, 0, 766, 0, 34, 0},
        {"KWin, Plasma's 44 px bottom panel: pop-ups kept off it", 800, 0, 755, 0, 44, 0},
        {"a 32 px top panel the probe covers", 800, 32, 799, 32, 0, 0},
        {"no panel at all", 800, 0, 799, 0, 0, 0},
        {"no answer about pop-ups: the bar's side unknown", 766, std::nullopt, std::nullopt, 0, 0, 34},
        {"room on both sides: which bar is where unknown", 732, -1, 732, 0, 0, 68},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::qt::PanelSpace space = platform::qt::panelSpaceFrom(800, c.probeHeight, c.above, c.below);
        EXPECT_EQ(space.top, c.top);
        EXPECT_EQ(space.bottom, c.bottom);
        EXPECT_EQ(space.unplaced, c.unplaced);
    }
}

}  // namespace
