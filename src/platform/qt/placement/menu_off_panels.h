#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

#include "platform/qt/placement/scaled_screen.h"
#include "platform/qt/x11/panel_struts.h"

namespace platform::qt {

// Where a menu opens beside an anchor (logical pixels) on one screen of an X
// display whose work area and panel strips are known in the display's pixels:
// as menuPositionBeside places it, in the work area with every edge rounded
// away from the panel beyond it (a 33 px panel is 16.5 logical pixels at
// scale 2), no farther along a short or centred panel than the panel reaches,
// and moved off any row of a panel that Qt's rounding of the menu's place and
// size to the display's pixels would still cover.
QPoint menuPositionOffPanels(const QRect& anchor, const QSize& menu, const ScaledScreen& screen,
                             const QRect& nativeWorkArea, const std::vector<PanelStrip>& nativeStrips);

// The same on the live X display, on the screen that holds the anchor; absent
// off X11 and where the display tells no work area.
std::optional<QPoint> liveMenuPositionOffPanels(const QRect& anchor, const QSize& menu);

}  // namespace platform::qt
