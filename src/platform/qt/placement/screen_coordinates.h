#pragma once

#include <QList>
#include <QRect>
#include <vector>

#include "platform/geometry.h"
#include "platform/window.h"

class QScreen;

namespace platform::qt {

// Qt lays screens out with y growing downward; our layer has y growing upward.
// The top of the virtual desktop is the lowest bottom edge in Qt's terms.
int virtualDesktopTop(const QList<QRect>& screenGeometries);

// Flips a rectangle between the two conventions; the flip is its own inverse.
Rect flippedVertically(const Rect& rect, double desktopTop);

Rect toRect(const QRect& rect);
QRect toQRect(const Rect& rect);

// The live desktop, converted in the one place above.
double currentDesktopTop();
Screen screenOf(const QScreen& screen);
std::vector<Screen> currentScreens();

}  // namespace platform::qt
