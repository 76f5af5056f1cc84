/*
 * Works out where a tray menu opens from plain rectangles: the screen, its work area and the
 * anchor. The functions that take those rectangles ask nothing of the desktop; the live ones look
 * up the screen and pass its geometry on to them. QRect's right() and bottom() are the last pixel
 * inside, hence the many "+ 1".
 */
#include "platform/qt/menu_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <array>

namespace platform::qt {
namespace {

// The work area runs up to the panel; the anchor lies beyond it when it sits in the panel.
std::optional<ScreenEdge> sideBeyond(const QRect& anchor, const QRect& workArea) {
    // With a screen 1080 high and a panel of 40 at the bottom, the work area ends at 1039, so an
    // icon with its top at 1045 lies beyond the bottom.
    if (anchor.top() > workArea.bottom()) return ScreenEdge::bottom;
    if (anchor.bottom() < workArea.top()) return ScreenEdge::top;
    if (anchor.left() > workArea.right()) return ScreenEdge::right;
    if (anchor.right() < workArea.left()) return ScreenEdge::left;
    return std::nullopt;
}

// Ties go to top and bottom, where almost every panel is: an icon in a corner opens below or above.
ScreenEdge nearestEdge(const QRect& anchor, const QRect& screen) {
    // An anchor that hangs over an edge gets a negative distance there, and so counts as nearest
    // to it.
    const int top = anchor.top() - screen.top();
    const int bottom = screen.bottom() - anchor.bottom();
    const int left = anchor.left() - screen.left();
    const int right = screen.right() - anchor.right();
    const int vertical = std::min(top, bottom);
    if (std::min(left, right) < vertical) return left < right ? ScreenEdge::left : ScreenEdge::right;
    return top <= bottom ? ScreenEdge::top : ScreenEdge::bottom;
}

// A menu 300 wide in an area from 0 to 1919 starts at 1620 at the latest. The inner max() keeps
// the upper limit from falling below the lower one, which std::clamp does not allow; a menu longer
// than the area starts at the area's start.
int clampedStart(int wanted, int length, int areaStart, int areaEnd) {
    return std::clamp(wanted, areaStart, std::max(areaStart, areaEnd + 1 - length));
}

const QScreen* screenHolding(QPoint point) {
    // No screen holds a point in a gap between screens. The result is null only when there is no
    // primary screen either.
    const QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

std::optional<ScreenEdge> panelEdge(const QRect& screen, const QRect& workArea) {
    // A null work area on a screen at the origin falls short at both right and bottom, so it names
    // no edge.
    const std::array<std::pair<ScreenEdge, bool>, 4> insets = {{
        {ScreenEdge::top, workArea.top() > screen.top()},
        {ScreenEdge::bottom, workArea.bottom() < screen.bottom()},
        {ScreenEdge::left, workArea.left() > screen.left()},
        {ScreenEdge::right, workArea.right() < screen.right()},
    }};
    std::optional<ScreenEdge> edge;
    for (const auto& [side, inset] : insets) {
        if (!inset) continue;
        if (edge) return std::nullopt;
        edge = side;
    }
    return edge;
}

QRect pointAnchor(QPoint point, const QRect& screen) {
    // An empty screen has its right before its left, which std::clamp does not allow. Callers can
    // test the null result with isEmpty().
    if (screen.isEmpty()) return {};
    const int x = std::clamp(point.x(), screen.left(), screen.right());
    const int y = std::clamp(point.y(), screen.top(), screen.bottom());
    return {x, y, 1, 1};
}

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screen, const QRect& workArea) {
    const QRect area = workArea.isEmpty() ? screen : workArea;
    const ScreenEdge edge = sideBeyond(anchor, area).value_or(nearestEdge(anchor, screen));
    const int w = menu.width();
    const int h = menu.height();
    int x = 0;
    int y = 0;
    switch (edge) {
    // With the icon's top at 1045, the area's bottom at 1039 and a menu 200 high, y is 1040 - 200
    // = 840: the menu's last row is 1039, just above the panel. The other sides work the same way.
    case ScreenEdge::bottom: y = std::min(anchor.top(), area.bottom() + 1) - h; break;
    case ScreenEdge::top: y = std::max(anchor.bottom() + 1, area.top()); break;
    case ScreenEdge::right: x = std::min(anchor.left(), area.right() + 1) - w; break;
    case ScreenEdge::left: x = std::max(anchor.right() + 1, area.left()); break;
    }
    const bool horizontalPanel = edge == ScreenEdge::top || edge == ScreenEdge::bottom;
    // Along the edge the menu starts level with the anchor, and the clamp below pulls it back if
    // it would run out of the area.
    if (horizontalPanel) x = anchor.left();
    else y = anchor.top();
    return {clampedStart(x, w, area.left(), area.right()), clampedStart(y, h, area.top(), area.bottom())};
}

QRect panelCornerAnchor(const QRect& screen, const QRect& workArea) {
    switch (panelEdge(screen, workArea).value_or(ScreenEdge::top)) {
    case ScreenEdge::top: return {screen.right(), screen.top(), 1, 1};
    case ScreenEdge::bottom: return {screen.right(), screen.bottom(), 1, 1};
    case ScreenEdge::left: return {screen.left(), screen.bottom(), 1, 1};
    case ScreenEdge::right: return {screen.right(), screen.bottom(), 1, 1};
    }
    return {};
}

QRect liveDesktopBounds() {
    QRect bounds;
    // Uniting with a null rectangle gives the other one, so the first screen sets the bounds;
    // without screens they stay null.
    for (const QScreen* screen : QGuiApplication::screens()) bounds = bounds.united(screen->geometry());
    return bounds;
}

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu) {
    // The centre decides for an anchor that lies across two screens.
    const QScreen* screen = screenHolding(anchor.center());
    if (!screen) return anchor.bottomLeft();
    return menuPositionBeside(anchor, menu, screen->geometry(), screen->availableGeometry());
}

QPoint menuPositionAt(QPoint point, const QSize& menu) {
    // First onto the desktop, so that the screen it lands on can be found.
    const QRect onDesktop = pointAnchor(point, liveDesktopBounds());
    if (onDesktop.isEmpty()) return {};
    const QScreen* screen = screenHolding(onDesktop.topLeft());
    if (!screen) return onDesktop.topLeft();
    // The bounds of screens of unequal height include spots that no screen shows. Such a point
    // falls to the primary screen, and this second pointAnchor() moves it onto that one.
    return menuPositionBeside(pointAnchor(onDesktop.topLeft(), screen->geometry()), menu, screen->geometry(),
                              screen->availableGeometry());
}

std::optional<QRect> livePanelCornerAnchor() {
    // A screen with insets on two sides names no edge and is passed over.
    for (const QScreen* screen : QGuiApplication::screens())
        if (panelEdge(screen->geometry(), screen->availableGeometry()))
            return panelCornerAnchor(screen->geometry(), screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return std::nullopt;
    return panelCornerAnchor(primary->geometry(), primary->availableGeometry());
}

}  // namespace platform::qt
