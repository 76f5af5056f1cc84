/*
 * Converts rectangles and screens between Qt's downward y and the platform layer's upward y,
 * measuring every flip from the lowest bottom edge among the current screens.
 */
#include "platform/qt/placement/screen_coordinates.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace platform::qt {

int virtualDesktopTop(const QList<QRect>& screenGeometries) {
    int top = 0;
    bool first = true;
    for (const QRect& geometry : screenGeometries) {
        // QRect::bottom() is the last row inside, so the edge is one further.
        const int bottomEdge = geometry.bottom() + 1;
        // Starting from the first screen instead of 0 keeps a negative edge right.
        top = first ? bottomEdge : std::max(top, bottomEdge);
        first = false;
    }
    return top;
}

Rect flippedVertically(const Rect& rect, double desktopTop) {
    // With a top of 1080, a 27-high bar at y 0 moves to 1053, and flipping again returns 0.
    return {{rect.origin.x, desktopTop - (rect.origin.y + rect.size.height)}, rect.size};
}

Rect toRect(const QRect& rect) {
    return {{double(rect.x()), double(rect.y())}, {double(rect.width()), double(rect.height())}};
}

QRect toQRect(const Rect& rect) {
    return {qRound(rect.origin.x), qRound(rect.origin.y), qRound(rect.size.width), qRound(rect.size.height)};
}

double currentDesktopTop() {
    QList<QRect> geometries;
    for (const QScreen* screen : QGuiApplication::screens()) geometries.append(screen->geometry());
    return virtualDesktopTop(geometries);
}

Screen screenOf(const QScreen& screen) {
    return {screen.devicePixelRatio(), flippedVertically(toRect(screen.geometry()), currentDesktopTop())};
}

std::vector<Screen> currentScreens() {
    std::vector<Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screenOf(*screen));
    return screens;
}

}  // namespace platform::qt
