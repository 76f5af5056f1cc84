#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/qt/placement/menu_placement.h"

namespace platform::qt {

// A strip along one edge that an X panel keeps for itself. _NET_WORKAREA is
// one rectangle for all monitors, so only a panel's own strut tells which
// monitor it is on.
struct PanelStrip {
    ScreenEdge edge;
    QRect area;
};

// The strips of one window's _NET_WM_STRUT_PARTIAL (12 values) or _NET_WM_STRUT
// (4, the whole length of each edge), in the pixels of a root window that size.
std::vector<PanelStrip> stripsOfStrut(const std::vector<std::uint32_t>& strut, QSize root);

// The end where trays sit of the first panel strip on a screen, the screens
// in order, that screen's work area being the screen less the strip. Absent
// when no strip lies on any screen.
std::optional<QRect> stripCornerAnchor(const std::vector<QRect>& screens, const std::vector<PanelStrip>& strips);

// The same on the live desktop: the struts of the X display's windows, in Qt's
// coordinates. Absent off X11 and where no window reserves space.
std::optional<QRect> liveStripCornerAnchor();

}  // namespace platform::qt
