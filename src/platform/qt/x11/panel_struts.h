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

// The parts of a screen beyond a work area: where a panel that reserves its
// space lies, windows or none (Cinnamon's panel is drawn by the compositor).
std::vector<PanelStrip> stripsBeyond(const QRect& workArea, const QRect& screen);

// The strips that the X display's shown windows reserve, in Qt's coordinates;
// none off X11.
std::vector<PanelStrip> livePanelStrips();

// The same in the root window's pixels, and the parts of each screen (given in
// those pixels) beyond _NET_WORKAREA; none off X11.
std::vector<PanelStrip> liveNativePanelStrips(const std::vector<QRect>& nativeScreens);

// _NET_WORKAREA's first rectangle, in the root window's pixels.
std::optional<QRect> liveNativeWorkArea();

}  // namespace platform::qt
