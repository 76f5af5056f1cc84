/*
 * Places a menu beside its anchor on an X screen, then corrects the spot against the panels. The
 * live function gathers the work area, the screen and the strips and hands them to a calculation
 * that reads no live state. Anchor, menu and result are in logical pixels, work area and strips in
 * the display's.
 */
#include "platform/qt/placement/menu_off_panels.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/qt/placement/menu_placement.h"

namespace platform::qt {
namespace {

bool horizontal(ScreenEdge edge) { return edge == ScreenEdge::top || edge == ScreenEdge::bottom; }

// Qt rounds a window's place and its size each on its own, which may cover one
// more row than the logical geometry says; a step of one logical pixel clears it.
constexpr int roundingSteps = 2;

}  // namespace

QPoint menuPositionOffPanels(const QRect& anchor, const QSize& menu, const ScaledScreen& screen,
                             const QRect& nativeWorkArea, const std::vector<PanelStrip>& nativeStrips) {
    const QRect native = screen.native();
    QRect workArea = screen.logicalWithin(nativeWorkArea.intersected(native));
    // Nothing of the work area may fall on this screen; the whole screen then serves as the area.
    if (workArea.isEmpty()) workArea = screen.logical;
    QPoint at = menuPositionBeside(anchor, menu, screen.logical, workArea);
    const QPoint anchorNative = screen.toNative(anchor.center());
    const auto holding = std::find_if(nativeStrips.begin(), nativeStrips.end(), [&](const PanelStrip& strip) {
        return strip.area.intersects(native) && strip.area.contains(anchorNative);
    });
    if (holding != nativeStrips.end()) {
        // Along the panel, the menu stays within the panel's own length where it fits.
        const QRect span = screen.logicalWithin(holding->area.intersected(native));
        // The length test also keeps the clamp's bounds in order: a span from 600 to 999 and a
        // menu 300 wide let x run from 600 to 700.
        if (horizontal(holding->edge) && span.width() >= menu.width())
            at.setX(std::clamp(at.x(), span.left(), span.right() + 1 - menu.width()));
        else if (!horizontal(holding->edge) && span.height() >= menu.height())
            at.setY(std::clamp(at.y(), span.top(), span.bottom() + 1 - menu.height()));
    }
    // At scale 1.5, a menu 101 high at y 599 is shown from row 899 (898.5 rounded) for 152 rows,
    // so it covers row 1050, where a bottom panel may start. At y 598 it starts at row 897 and
    // ends at 1048.
    for (int step = 0; step < roundingSteps; ++step) {
        const QRect shown = screen.nativeWindow(QRect(at, menu));
        const auto covered = std::find_if(nativeStrips.begin(), nativeStrips.end(),
                                          [&](const PanelStrip& strip) { return strip.area.intersects(shown); });
        if (covered == nativeStrips.end()) break;
        switch (covered->edge) {
        case ScreenEdge::top: at.ry() += 1; break;
        case ScreenEdge::bottom: at.ry() -= 1; break;
        case ScreenEdge::left: at.rx() += 1; break;
        case ScreenEdge::right: at.rx() -= 1; break;
        }
    }
    return at;
}

// An absent result makes the live menuPositionBeside fall back on Qt's available geometry.
std::optional<QPoint> liveMenuPositionOffPanels(const QRect& anchor, const QSize& menu) {
    const std::optional<QRect> workArea = liveNativeWorkArea();
    const QScreen* screen = screenHolding(anchor.center());
    if (!workArea || !screen) return std::nullopt;
    return menuPositionOffPanels(anchor, menu, scaledScreenOf(*screen), *workArea,
                                 liveNativePanelStrips(nativeGeometries(liveScaledScreens())));
}

}  // namespace platform::qt
