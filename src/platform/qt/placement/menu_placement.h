#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

#include "platform/qt/screen_edge.h"

class QScreen;

namespace platform::qt {

// The edge a panel takes up: the one side where the work area stops short of
// the screen. Absent when no side or more than one does.
std::optional<ScreenEdge> panelEdge(const QRect& screen, const QRect& workArea);

// A point a panel names, moved onto the screen as a 1x1 anchor; any int is
// safe, however far off it lies.
QRect pointAnchor(QPoint point, const QRect& screen);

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
// The screen that holds a point, else the primary one; null without screens.
QScreen* screenHolding(QPoint point);
// What all screens together cover.
QRect liveDesktopBounds();
// The panel's corner on the first screen with a panel (on X, the first whose
// panel's strut lies on it), else on the primary screen. Under XWayland, which
// tells of no Wayland bar: the middle of the tray end of a top bar as deep as
// the layer shell says the panels reserve, else the primary screen's middle.
std::optional<QRect> livePanelCornerAnchor();

}  // namespace platform::qt
