/*
 * Turns the points a panel names with its clicks into a believed place for the icon. A recorded
 * point is first read in the right unit, then tested against the work area, and only then stored.
 * Storing it also marks it unjudged, so that the next judgement against the Wayland bars uses it
 * once.
 */
#include "platform/qt/placement/panel_point.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "platform/qt/placement/menu_placement.h"

namespace platform::qt {

bool pointCanBeIcon(QPoint point, const QRect& screen, const QRect& workArea) {
    // An empty work area, or one as large as the screen, shows no panel to test against.
    if (workArea.isEmpty() || workArea == screen) return true;
    if (point.x() == 0 && workArea.left() == screen.left()) return false;
    if (point.y() == 0 && workArea.top() == screen.top()) return false;
    return true;
}

// Take scale 2 and a top strip 66 px deep on a screen 1920 logical pixels wide. (3000, 40) fits
// only as native and becomes (1500, 20). (1500, 20) lies on the strip in both readings, so `usual`
// decides.
PanelPoint::Reading PanelPoint::read(QPoint named, const std::vector<ScaledScreen>& screens,
                                     const std::vector<PanelStrip>& nativeStrips, std::optional<Unit> usual) {
    const auto onStrip = [&](QPoint native) {
        return std::any_of(nativeStrips.begin(), nativeStrips.end(),
                           [&](const PanelStrip& strip) { return strip.area.contains(native); });
    };
    const bool asLogical = std::any_of(screens.begin(), screens.end(), [&](const ScaledScreen& screen) {
        return screen.logical.contains(named) && onStrip(screen.toNative(named));
    });
    const auto nativeScreen = std::find_if(screens.begin(), screens.end(), [&](const ScaledScreen& screen) {
        return screen.native().contains(named) && onStrip(named);
    });
    const bool asNative = nativeScreen != screens.end();
    // The unit stays absent when both readings fit, so an ambiguous point never changes the unit
    // that record remembers.
    if (asNative && (!asLogical || usual == Unit::native))
        return {nativeScreen->toLogical(named), asLogical ? std::nullopt : std::optional(Unit::native)};
    return {named, asLogical && !asNative ? std::optional(Unit::logical) : std::nullopt};
}

bool PanelPoint::mayBeIcon(QPoint named) {
    // Clamping serves only to find a screen; the test below takes the point as it was given.
    const QRect onDesktop = pointAnchor(named, liveDesktopBounds());
    if (onDesktop.isEmpty()) return true;
    const QScreen* screen = screenHolding(onDesktop.topLeft());
    return !screen || pointCanBeIcon(named, screen->geometry(), screen->availableGeometry());
}

bool PanelPoint::record(QPoint named) {
    const std::vector<ScaledScreen> screens = liveScaledScreens();
    const Reading reading = read(named, screens, liveNativePanelStrips(nativeGeometries(screens)), unit_);
    const QPoint logical = reading.logical;
    // This test comes before any member is written, so a refused point leaves the remembered unit
    // alone too.
    if (!mayBeIcon(logical)) return false;
    if (reading.unit) unit_ = reading.unit;
    named_ = named;
    unjudged_ = true;
    const QRect onDesktop = pointAnchor(logical, liveDesktopBounds());
    if (!onDesktop.isEmpty()) icon_ = onDesktop.topLeft();
    return true;
}

QScreen* PanelPoint::output() const { return named_ ? screenHolding(*named_) : QGuiApplication::primaryScreen(); }

ScreenEdge PanelPoint::barEdge(QPoint named, const QRect& output) {
    // A tie goes to the top: on rows 0 to 1079, y 539 gives top and y 540 gives bottom.
    return named.y() - output.top() > output.bottom() - named.y() ? ScreenEdge::bottom : ScreenEdge::top;
}

void PanelPoint::judgeOnBars(const std::vector<OutputBars>& outputs, std::optional<QPoint> pointer) {
    if (!unjudged_) return;
    // Cleared even if no icon is found, so one click is judged only once.
    unjudged_ = false;
    if (const std::optional<QPoint> icon = iconOnBars(outputs, pointer, icon_)) iconOnBar_ = icon;
}

}  // namespace platform::qt
