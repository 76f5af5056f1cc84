#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform::qt {

// Where a menu of the given size opens beside an anchor (the icon, or the
// point clicked) without covering it: below if it fits on the screen, else
// above, moved sideways to stay on the screen. A second click on the anchor
// then never lands on an entry.
QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screenArea);

// The same on the live desktop, on the screen that holds the anchor.
QPoint menuPositionBeside(const QRect& anchor, const QSize& menu);

}  // namespace platform::qt
