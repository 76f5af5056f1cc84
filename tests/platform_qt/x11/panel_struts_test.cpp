// Where the panel is on a desktop of two monitors side by side, from the panels' struts: X's one
// work area for all monitors cannot tell which monitor a panel is on.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/qt/placement/strip_corner_anchor.h"
#include "platform/qt/x11/panel_struts.h"

namespace {

using platform::qt::PanelStrip;
using platform::qt::ScreenEdge;

// Struts are measured from the edges of this root, which spans both monitors, and not from the
// edges of a single monitor.
const QSize root(2560, 800);
// The order counts: where panels or one long strut touch both monitors, the first one listed is
// expected to win.
const std::vector<QRect> laptopThenExternal = {{0, 0, 1280, 800}, {1280, 0, 1280, 800}};
// The largest 32-bit value, so that adding to it or converting it to int without holding it to the
// root first would go wrong.
constexpr std::uint32_t huge = 0xffffffff;

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then each side's start and end along it.
std::vector<std::uint32_t> partial(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom,
                                   std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> strut = {left, right, top, bottom, 0, 0, 0, 0, 0, 0, 0, 0};
    // Index of the start and end pair for the first side that reserves anything. With all four at
    // zero it falls to the bottom pair, which does no harm to the row that reserves nothing. Only
    // one side per call gets a range.
    const int side = left ? 4 : right ? 6 : top ? 8 : 10;
    strut[side] = from;
    strut[side + 1] = to;
    return strut;
}

TEST(PanelStruts, FindThePanelsMonitorAndTheEndWhereTraysSit) {
    const struct {
        const char* name;
        // Each inner list is one window's property: twelve values, or the four of the older form
        // without ranges. Six values are neither and must yield no strip.
        std::vector<std::vector<std::uint32_t>> struts;
        // One pixel at the tray's end of the panel, on the screen's edge. Ends are inclusive, so a
        // bottom panel from 1520 to 2319 gives (2319, 799), and a left one from 100 to 499 gives
        // (0, 499).
        std::optional<QRect> corner;
    } cases[] = {
        {"bottom panel on the second monitor", {partial(0, 0, 0, 32, 1280, 2559)}, QRect(2559, 799, 1, 1)},
        {"bottom panel on the first monitor", {partial(0, 0, 0, 32, 0, 1279)}, QRect(1279, 799, 1, 1)},
        // Its tray is at its own end, not the monitor's.
        {"short centred bottom panel on the second monitor",
         {partial(0, 0, 0, 47, 1520, 2319)},
         QRect(2319, 799, 1, 1)},
        {"short left panel on the first monitor", {partial(48, 0, 0, 0, 100, 499)}, QRect(0, 499, 1, 1)},
        {"top panel on the second monitor", {partial(0, 0, 28, 0, 1280, 2559)}, QRect(2559, 0, 1, 1)},
        {"left panel on the first monitor", {partial(48, 0, 0, 0, 0, 799)}, QRect(0, 799, 1, 1)},
        {"right panel on the second monitor", {partial(0, 48, 0, 0, 0, 799)}, QRect(2559, 799, 1, 1)},
        {"an old strut reaches along the whole edge: the first monitor", {{0, 0, 0, 32}}, QRect(1279, 799, 1, 1)},
        {"panels on both: the first monitor's",
         {partial(0, 0, 0, 32, 1280, 2559), partial(0, 0, 28, 0, 0, 1279)},
         QRect(1279, 0, 1, 1)},
        {"no strut", {}, std::nullopt},
        {"reserving nothing", {partial(0, 0, 0, 0, 0, 0)}, std::nullopt},
        {"ending before it starts", {partial(0, 0, 0, 32, 2559, 1280)}, std::nullopt},
        {"of another length", {{0, 0, 0, 32, 0, 1279}}, std::nullopt},
        {"the whole root reserved leaves no work area", {partial(0, 0, 0, huge, 0, huge)}, std::nullopt},
        {"values beyond the root are held to it", {partial(0, 0, 0, 32, 1280, huge)}, QRect(2559, 799, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Strips of all the windows are pooled before the choice, so the order of the windows does
        // not decide it: in the row with two panels the second monitor's comes first and still
        // loses.
        std::vector<PanelStrip> strips;
        for (const auto& strut : c.struts)
            for (const PanelStrip& strip : platform::qt::stripsOfStrut(strut, root)) {
                // Checked for each strip, since a corner alone could look right while the strip
                // behind it ran past the root: an end of 0xffffffff has to become 2559.
                EXPECT_TRUE(QRect(QPoint(0, 0), root).contains(strip.area)) << strip.area.x() << "," << strip.area.y();
                strips.push_back(strip);
            }
        EXPECT_EQ(platform::qt::stripCornerAnchor(laptopThenExternal, strips), c.corner);
    }
}

}  // namespace
