#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

class QScreen;

namespace platform::qt {

// One screen as Qt lays it out, in logical pixels, over the display's own
// pixels: the screen keeps its origin and every length is `ratio` times as
// long in the display's pixels (Qt's mapping of X11 screens).
struct ScaledScreen {
    QRect logical;
    double ratio = 1.0;

    QRect native() const;
    // A logical point in the display's pixels, as Qt places a window there.
    QPoint toNative(QPoint logical) const;
    // The logical pixel that holds a pixel of the display.
    QPoint toLogical(QPoint native) const;
    // Where Qt puts a window of that logical geometry, in the display's pixels.
    QRect nativeWindow(const QRect& logical) const;
    // The logical pixels wholly inside a rectangle of the display's pixels:
    // each edge that falls inside a logical pixel is rounded inward, away from
    // what lies beyond it.
    QRect logicalWithin(const QRect& native) const;
};

ScaledScreen scaledScreenOf(const QScreen& screen);
std::vector<QRect> nativeGeometries(const std::vector<ScaledScreen>& screens);
std::vector<ScaledScreen> liveScaledScreens();

}  // namespace platform::qt
