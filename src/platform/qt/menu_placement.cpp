#include "platform/qt/menu_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace platform::qt {

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screenArea) {
    const bool fitsBelow = anchor.bottom() + menu.height() <= screenArea.bottom();
    const int y = fitsBelow ? anchor.bottom() + 1 : anchor.top() - menu.height();
    const int rightmost = std::max(screenArea.left(), screenArea.right() + 1 - menu.width());
    const int x = std::clamp(anchor.left(), screenArea.left(), rightmost);
    return {x, std::max(y, screenArea.top())};
}

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu) {
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return anchor.bottomLeft();
    return menuPositionBeside(anchor, menu, screen->availableGeometry());
}

}  // namespace platform::qt
