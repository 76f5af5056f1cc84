#include "platform/qt/placement/strip_corner_anchor.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/placement/menu_placement.h"

namespace platform::qt {

std::optional<QRect> stripCornerAnchor(const std::vector<QRect>& screens, const std::vector<PanelStrip>& strips) {
    for (const QRect& screen : screens)
        for (const PanelStrip& strip : strips) {
            if (!screen.contains(strip.area.center())) continue;
            QRect workArea = screen;
            switch (strip.edge) {
            case ScreenEdge::top: workArea.setTop(strip.area.bottom() + 1); break;
            case ScreenEdge::bottom: workArea.setBottom(strip.area.top() - 1); break;
            case ScreenEdge::left: workArea.setLeft(strip.area.right() + 1); break;
            case ScreenEdge::right: workArea.setRight(strip.area.left() - 1); break;
            }
            workArea = workArea.intersected(screen);
            if (!workArea.isEmpty()) return panelCornerAnchor(screen, workArea);
        }
    return std::nullopt;
}

std::optional<QRect> liveStripCornerAnchor() {
    std::vector<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
    return stripCornerAnchor(screens, livePanelStrips());
}

}  // namespace platform::qt
