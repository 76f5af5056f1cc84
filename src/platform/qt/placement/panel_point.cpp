#include "platform/qt/placement/panel_point.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "platform/qt/placement/menu_placement.h"

namespace platform::qt {

bool pointCanBeIcon(QPoint point, const QRect& screen, const QRect& workArea) {
    if (workArea.isEmpty() || workArea == screen) return true;
    if (point.x() == 0 && workArea.left() == screen.left()) return false;
    if (point.y() == 0 && workArea.top() == screen.top()) return false;
    return true;
}

QPoint PanelPoint::inLogicalPixels(QPoint named, const std::vector<ScaledScreen>& screens,
                                   const std::vector<PanelStrip>& nativeStrips) {
    const auto onStrip = [&](QPoint native) {
        return std::any_of(nativeStrips.begin(), nativeStrips.end(),
                           [&](const PanelStrip& strip) { return strip.area.contains(native); });
    };
    for (const ScaledScreen& screen : screens)
        if (screen.logical.contains(named) && onStrip(screen.toNative(named))) return named;
    for (const ScaledScreen& screen : screens)
        if (screen.native().contains(named) && onStrip(named)) return screen.toLogical(named);
    return named;
}

QPoint PanelPoint::inLiveLogicalPixels(QPoint named) {
    const std::vector<ScaledScreen> screens = liveScaledScreens();
    return inLogicalPixels(named, screens, liveNativePanelStrips(nativeGeometries(screens)));
}

bool PanelPoint::mayBeIcon(QPoint named) {
    const QRect onDesktop = pointAnchor(named, liveDesktopBounds());
    if (onDesktop.isEmpty()) return true;
    const QScreen* screen = screenHolding(onDesktop.topLeft());
    return !screen || pointCanBeIcon(named, screen->geometry(), screen->availableGeometry());
}

bool PanelPoint::record(QPoint named) {
    const QPoint logical = inLiveLogicalPixels(named);
    if (!mayBeIcon(logical)) return false;
    named_ = named;
    unjudged_ = true;
    const QRect onDesktop = pointAnchor(logical, liveDesktopBounds());
    if (!onDesktop.isEmpty()) icon_ = onDesktop.topLeft();
    return true;
}

QScreen* PanelPoint::output() const { return named_ ? screenHolding(*named_) : QGuiApplication::primaryScreen(); }

ScreenEdge PanelPoint::barEdge(QPoint named, const QRect& output) {
    return named.y() - output.top() > output.bottom() - named.y() ? ScreenEdge::bottom : ScreenEdge::top;
}

void PanelPoint::judgeOnBars(const std::vector<OutputBars>& outputs, std::optional<QPoint> pointer) {
    if (!unjudged_) return;
    unjudged_ = false;
    if (const std::optional<QPoint> icon = iconOnBars(outputs, pointer, icon_)) iconOnBar_ = icon;
}

}  // namespace platform::qt
