/*
 * Finds where the tray end of a panel lies from the strips that panels reserve. For the first
 * screen with a usable strip, it cuts the strip off the screen, lets panelCornerAnchor pick the
 * corner, and pulls that corner back onto the strip. Screens and strips must share one coordinate
 * system.
 */
#include "platform/qt/placement/strip_corner_anchor.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/qt/placement/menu_placement.h"

namespace platform::qt {

std::optional<QRect> stripCornerAnchor(const std::vector<QRect>& screens, const std::vector<PanelStrip>& strips) {
    for (const QRect& screen : screens)
        for (const PanelStrip& strip : strips) {
            // The strip's centre decides which screen it counts for, even if it reaches onto
            // another.
            if (!screen.contains(strip.area.center())) continue;
            QRect workArea = screen;
            switch (strip.edge) {
            case ScreenEdge::top: workArea.setTop(strip.area.bottom() + 1); break;
            case ScreenEdge::bottom: workArea.setBottom(strip.area.top() - 1); break;
            case ScreenEdge::left: workArea.setLeft(strip.area.right() + 1); break;
            case ScreenEdge::right: workArea.setRight(strip.area.left() - 1); break;
            }
            workArea = workArea.intersected(screen);
            // A strip that reaches the screen's far edge leaves no work area, so the next one is
            // tried.
            if (workArea.isEmpty()) continue;
            // The screen's corner on the panel's side, moved back to where the panel ends: a
            // short or centred panel's tray is at its own end, not the screen's.
            const QRect corner = panelCornerAnchor(screen, workArea);
            // The centre test means this overlap is never empty, so the clamps have valid bounds.
            // A top strip from x 600 to 1319 moves the corner from 1919 to 1319.
            const QRect area = strip.area.intersected(screen);
            return QRect(std::clamp(corner.x(), area.left(), area.right()),
                         std::clamp(corner.y(), area.top(), area.bottom()), 1, 1);
        }
    return std::nullopt;
}

std::optional<QRect> liveStripCornerAnchor() {
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
    return stripCornerAnchor(screens, livePanelStrips());
}

}  // namespace platform::qt
