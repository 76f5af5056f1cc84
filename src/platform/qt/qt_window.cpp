#include "platform/qt/qt_window.h"

#include <QColor>
#include <QPalette>
#include <QRegion>
#include <QScreen>

#include "platform/qt/placement/screen_coordinates.h"

namespace platform::qt {

QPoint QtWidgetView::globalPosition(Point location) const {
    const QPoint local(qRound(location.x), widget_.height() - qRound(location.y));
    return widget_.mapToGlobal(local);
}

QtWindow::QtWindow(const Rect& contentRect)
    : widget_(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint),
      view_(widget_) {
    widget_.setAttribute(Qt::WA_ShowWithoutActivating);
    widget_.setGeometry(toQRect(flippedVertically(contentRect, currentDesktopTop())));
}

std::optional<Screen> QtWindow::screen() const {
    const QScreen* screen = widget_.screen();
    if (!screen) return std::nullopt;
    return screenOf(*screen);
}

void QtWindow::setOpaque(bool opaque) { widget_.setAttribute(Qt::WA_TranslucentBackground, !opaque); }

void QtWindow::setBackgroundColor(Color color) {
    const bool clear = color.alpha <= 0;
    widget_.setAutoFillBackground(!clear);
    if (clear) return;
    QPalette palette = widget_.palette();
    palette.setColor(QPalette::Window,
                     QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha)));
    widget_.setPalette(palette);
}

void QtWindow::setIgnoresMouseEvents(bool ignores) {
    widget_.setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    // The attribute only stops Qt's own delivery; the flag lets the clicks reach the windows below.
    widget_.setWindowFlag(Qt::WindowTransparentForInput, ignores);
}

void QtWindow::orderFrontRegardless() {
    // Without a compositor a clear window shows black; a shape that lies
    // wholly outside the window leaves it mapped but with no pixels at all.
    if (widget_.testAttribute(Qt::WA_TranslucentBackground) && !widget_.autoFillBackground()) {
        widget_.setMask(QRegion(-1, -1, 1, 1));
    }
    widget_.show();
    widget_.raise();
}

void QtWindow::orderOut() { widget_.hide(); }

}  // namespace platform::qt
