#include "platform/qt/placement/menu_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <array>

#include "platform/qt/placement/menu_off_panels.h"
#include "platform/qt/placement/strip_corner_anchor.h"
#include "platform/qt/wayland/layer_shell_probe.h"
#include "platform/qt/wayland/wayland_session.h"

namespace platform::qt {
namespace {

// The work area runs up to the panel; the anchor lies beyond it when it sits in the panel.
std::optional<ScreenEdge> sideBeyond(const QRect& anchor, const QRect& workArea) {
    if (anchor.top() > workArea.bottom()) return ScreenEdge::bottom;
    if (anchor.bottom() < workArea.top()) return ScreenEdge::top;
    if (anchor.left() > workArea.right()) return ScreenEdge::right;
    if (anchor.right() < workArea.left()) return ScreenEdge::left;
    return std::nullopt;
}

// Top and bottom win until a side edge is twice as near: almost every panel
// is horizontal, and an icon near a corner opens below or above.
ScreenEdge nearestEdge(const QRect& anchor, const QRect& screen) {
    const int top = anchor.top() - screen.top();
    const int bottom = screen.bottom() - anchor.bottom();
    const int left = anchor.left() - screen.left();
    const int right = screen.right() - anchor.right();
    const int vertical = std::min(top, bottom);
    if (2 * std::min(left, right) < vertical) return left < right ? ScreenEdge::left : ScreenEdge::right;
    return top <= bottom ? ScreenEdge::top : ScreenEdge::bottom;
}

// A panel that reserves no space (XWayland's view of a Wayland bar, i3bar,
// some X docks) still has a far edge: an icon sits mid-panel, so the panel
// reaches as far past the icon as the icon lies from the screen edge. Farther
// in than this, the anchor is not on a panel.
constexpr int panelReachGuess = 48;

// Where the panel ends, counted from the screen edge, when the work area does not say.
int guessedPanelDepth(const QRect& anchor, const QRect& screen, ScreenEdge edge) {
    int near = 0;
    switch (edge) {
    case ScreenEdge::top: near = anchor.top() - screen.top(); break;
    case ScreenEdge::bottom: near = screen.bottom() - anchor.bottom(); break;
    case ScreenEdge::left: near = anchor.left() - screen.left(); break;
    case ScreenEdge::right: near = screen.right() - anchor.right(); break;
    }
    const bool horizontalPanel = edge == ScreenEdge::top || edge == ScreenEdge::bottom;
    // A point clicked stands for the middle itself; an icon reaches across the middle.
    const int extent = anchor.size() == QSize(1, 1) ? 0 : horizontalPanel ? anchor.height() : anchor.width();
    return near + extent / 2 <= panelReachGuess ? 2 * near + extent : 0;
}

int clampedStart(int wanted, int length, int areaStart, int areaEnd) {
    return std::clamp(wanted, areaStart, std::max(areaStart, areaEnd + 1 - length));
}

}  // namespace

QScreen* screenHolding(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen ? screen : QGuiApplication::primaryScreen();
}

std::optional<ScreenEdge> panelEdge(const QRect& screen, const QRect& workArea) {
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
    if (screen.isEmpty()) return {};
    const int x = std::clamp(point.x(), screen.left(), screen.right());
    const int y = std::clamp(point.y(), screen.top(), screen.bottom());
    return {x, y, 1, 1};
}

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screen, const QRect& workArea) {
    const QRect area = workArea.isEmpty() ? screen : workArea;
    const std::optional<ScreenEdge> reserved = sideBeyond(anchor, area);
    const ScreenEdge edge = reserved.value_or(nearestEdge(anchor, screen));
    const int depth = reserved ? 0 : guessedPanelDepth(anchor, screen, edge);
    const int w = menu.width();
    const int h = menu.height();
    int x = 0;
    int y = 0;
    switch (edge) {
    case ScreenEdge::bottom: y = std::min({anchor.top(), area.bottom() + 1, screen.bottom() + 1 - depth}) - h; break;
    case ScreenEdge::top: y = std::max({anchor.bottom() + 1, area.top(), screen.top() + depth}); break;
    case ScreenEdge::right: x = std::min({anchor.left(), area.right() + 1, screen.right() + 1 - depth}) - w; break;
    case ScreenEdge::left: x = std::max({anchor.right() + 1, area.left(), screen.left() + depth}); break;
    }
    const bool horizontalPanel = edge == ScreenEdge::top || edge == ScreenEdge::bottom;
    if (horizontalPanel)
        x = anchor.left();
    else
        y = anchor.top();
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
    for (const QScreen* screen : QGuiApplication::screens()) bounds = bounds.united(screen->geometry());
    return bounds;
}

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu) {
    // On X, from the display's own pixels: Qt's logical work area may end inside a panel's first row.
    if (const std::optional<QPoint> offPanels = liveMenuPositionOffPanels(anchor, menu)) return *offPanels;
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
    return menuPositionBeside(pointAnchor(onDesktop.topLeft(), screen->geometry()), menu);
}

std::optional<QRect> livePanelCornerAnchor() {
    // X gives one work area for all monitors, which would put every monitor's corner by the panel.
    if (const auto corner = liveStripCornerAnchor()) return corner;
    for (const QScreen* screen : QGuiApplication::screens())
        if (panelEdge(screen->geometry(), screen->availableGeometry()))
            return panelCornerAnchor(screen->geometry(), screen->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return std::nullopt;
    // An X client of a Wayland session is told of no bar, and a corner may lie
    // under one. A layer shell still tells the height the panels reserve: taken
    // as a bar along the top, the anchor is the middle of its tray end, which
    // the menu opens past. Without one the middle of the screen is never under a bar.
    if (onXWayland()) {
        const QRect screen = primary->geometry();
        const std::optional<QSize> left = spaceLeftByWaylandPanels();
        const int reserved = left ? screen.height() - left->height() : 0;
        if (reserved > 0) return QRect(screen.right() - reserved, screen.top() + reserved / 2, 1, 1);
        return QRect(screen.center(), QSize(1, 1));
    }
    return panelCornerAnchor(primary->geometry(), primary->availableGeometry());
}

}  // namespace platform::qt
