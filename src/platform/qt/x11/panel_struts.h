#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/qt/screen_edge.h"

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

// The strips that the X display's shown windows reserve, in Qt's coordinates;
// none off X11.
std::vector<PanelStrip> livePanelStrips();

}  // namespace platform::qt
