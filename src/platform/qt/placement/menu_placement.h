#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

#include "platform/qt/screen_edge.h"

namespace platform::qt {

// The edge a panel takes up: the one side where the work area stops short of
// the screen. Absent when no side or more than one does.
std::optional<ScreenEdge> panelEdge(const QRect& screen, const QRect& workArea);

// A point a panel names, moved onto the screen as a 1x1 anchor; any int is
// safe, however far off it lies.
QRect pointAnchor(QPoint point, const QRect& screen);

// Whether a point a panel sends can be on its icon. MATE's notification area
// sends one of its own window, (0, 27) below its 27 px top panel: an x or y of
// 0 cannot be the icon unless a panel runs along that very edge (the work area
// stops short of it). Only panels found from the work area rule a point out;
// with none found, every point is taken.
bool pointCanBeIcon(QPoint point, const QRect& screen, const QRect& workArea);

// Where a menu of the given size opens beside an anchor (the icon, or the
// point clicked) without covering it or the panel: on the side away from the
// screen edge the anchor sits at, inside the work area. A second click on the
// anchor then never lands on an entry.
QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screen, const QRect& workArea);

// Stands for an icon of unknown place: the end of the panel where trays sit
// (right of a horizontal panel, bottom of a vertical one), or the top-right
// corner of a screen with no panel found.
QRect panelCornerAnchor(const QRect& screen, const QRect& workArea);

// The same on the live desktop, on the screen that holds the anchor or point.
QPoint menuPositionBeside(const QRect& anchor, const QSize& menu);
QPoint menuPositionAt(QPoint point, const QSize& menu);
bool livePointCanBeIcon(QPoint point);
// What all screens together cover.
QRect liveDesktopBounds();
// The panel's corner on the first screen with a panel (on X, the first whose
// panel's strut lies on it), else on the primary screen.
std::optional<QRect> livePanelCornerAnchor();

}  // namespace platform::qt
