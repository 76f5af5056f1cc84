#include "platform/qt/wayland_menu_anchor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWindow>

namespace platform::qt {

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

MenuAnchorWindow::MenuAnchorWindow(QMenu& menu)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), menu_(menu) {}

void MenuAnchorWindow::keyPressEvent(QKeyEvent* event) {
    if (menu_.isVisible()) QCoreApplication::sendEvent(&menu_, event);
}

WaylandMenuAnchor::WaylandMenuAnchor(QMenu& menu) : menu_(menu), window_(menu) {
    window_.setAttribute(Qt::WA_TranslucentBackground);
    window_.setAttribute(Qt::WA_ShowWithoutActivating);
    // A size the window cannot change is what makes sway float it rather than tile it.
    window_.setFixedSize(10, 10);
    menu_.setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    // QMenu closes itself on a choice only when it is the application's active pop-up, which this one is not.
    QObject::connect(&menu_, &QMenu::triggered, &window_, [this] { menu_.hide(); });
}

QPoint WaylandMenuAnchor::show(QPoint, std::optional<QPoint>) {
    window_.show();
    QWindow* anchor = window_.windowHandle();
    menu_.winId();
    menu_.windowHandle()->setTransientParent(anchor);
    wasActive_ = false;
    QObject::disconnect(focus_);
    // Without a grab the compositor does not dismiss the pop-up on a click elsewhere; the anchor's focus tells.
    focus_ = QObject::connect(anchor, &QWindow::activeChanged, &window_, [this, anchor] {
        if (anchor->isActive())
            wasActive_ = true;
        else if (wasActive_ && menu_.isVisible())
            menu_.hide();
    });
    return window_.mapToGlobal(QPoint(0, 0));
}

void WaylandMenuAnchor::hide() {
    QObject::disconnect(focus_);
    window_.hide();
}

}  // namespace platform::qt
