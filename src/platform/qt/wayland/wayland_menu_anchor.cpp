#include "platform/qt/wayland/wayland_menu_anchor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "platform/qt/wayland/shell_overview.h"
#include "platform/qt/x11/x_window_manager.h"

namespace platform::qt {

namespace {

// Ends a wait once the window is exposed and active; the expose itself goes
// on to Qt, which paints and attaches the first buffer before the wait returns.
class ShownWatch final : public QObject {
public:
    ShownWatch(QWindow& window, QEventLoop& loop) : window_(window), loop_(loop) {
        window_.installEventFilter(this);
        connect(&window_, &QWindow::activeChanged, this, [this] { quitIfShown(); });
    }
    ~ShownWatch() override { window_.removeEventFilter(this); }

    bool shown() const { return window_.isExposed() && window_.isActive(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose) quitIfShown();
        return QObject::eventFilter(watched, event);
    }

private:
    void quitIfShown() {
        if (shown()) loop_.quit();
    }

    QWindow& window_;
    QEventLoop& loop_;
};

// Far longer than a compositor takes to show a window; one never shown or
// activated gets its pop-up all the same.
constexpr int shownBoundMs = 500;

// mutter dismisses a pop-up made before its parent is on screen: at once when
// the parent has no buffer yet, and a moment later when mutter had yet to place
// it; it places and activates the window in one go.
void waitUntilShown(QWindow& window) {
    QEventLoop loop;
    const ShownWatch watch(window, loop);
    if (watch.shown()) return;
    QTimer::singleShot(shownBoundMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

QPoint besideBar(const QRect& output, QPoint menuAt, std::optional<QPoint> panelPoint, QSize menu) {
    const int x = std::clamp(panelPoint ? menuAt.x() : output.right() + 1 - menu.width(), output.left(),
                             std::max(output.left(), output.right() + 1 - menu.width()));
    const bool bottom = panelPoint && PanelPoint::barEdge(*panelPoint, output) == ScreenEdge::bottom;
    // Over a bottom bar the work area, and so the anchor, starts at the output's top: the point
    // chosen beside the bar holds. Under a top bar the anchor's top edge is the bar's lower edge.
    return {x, bottom ? menuAt.y() : output.top()};
}

MenuAnchorWindow::MenuAnchorWindow(QMenu& menu, Qt::WindowFlags flags)
    : QWidget(nullptr, flags | Qt::FramelessWindowHint), menu_(menu) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void MenuAnchorWindow::showAt(const QRect& area) {
    // A size the window cannot change is what makes a tiling compositor float it rather than tile it.
    setFixedSize(area.size());
    move(area.topLeft());
    show();
    QWindow* anchor = windowHandle();
    // mutter and sway activate a new window unasked; on X the window manager is asked to.
    if (!testAttribute(Qt::WA_ShowWithoutActivating)) anchor->requestActivate();
    waitUntilShown(*anchor);
    menu_.winId();
    menu_.windowHandle()->setTransientParent(anchor);
    wasActive_ = anchor->isActive();
    QObject::disconnect(focus_);
    // Without a grab the compositor does not dismiss a pop-up on a click elsewhere; the anchor's focus tells.
    focus_ = QObject::connect(anchor, &QWindow::activeChanged, this, [this, anchor] {
        if (anchor->isActive())
            wasActive_ = true;
        else if (wasActive_ && menu_.isVisible())
            menu_.hide();
    });
}

void MenuAnchorWindow::hideAnchor() {
    QObject::disconnect(focus_);
    hide();
}

void MenuAnchorWindow::keyPressEvent(QKeyEvent* event) {
    if (menu_.isVisible()) QCoreApplication::sendEvent(&menu_, event);
}

WaylandMenuAnchor::WaylandMenuAnchor(QMenu& menu)
    : menu_(menu), window_(menu, Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
    window_.setAttribute(Qt::WA_ShowWithoutActivating);
    menu_.setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    // QMenu closes itself on a choice only when it is the application's active pop-up, which this one is not.
    QObject::connect(&menu_, &QMenu::triggered, &window_, [this] { menu_.hide(); });
}

std::optional<QPoint> WaylandMenuAnchor::show(QPoint menuAt, PanelPoint& panelPoint) {
    if (shellOverviewActive()) return std::nullopt;
    const QScreen* screen = panelPoint.output();
    const QRect output = screen ? screen->geometry() : QRect(QPoint(0, 0), window_.size());
    // A row taller than the output: mutter moves a new window that fits no work area of the output
    // it is placed on to another output where it fits (one without a top bar), and one that fits
    // none it leaves at the work area's top-left.
    window_.showAt(QRect(output.topLeft(), output.size() + QSize(0, 1)));
    return besideBar(output, menuAt, panelPoint.named(), menu_.sizeHint());
}

void MenuAnchorWindow::mousePressEvent(QMouseEvent* event) {
    // The anchor lies under the whole screen but the bar: a press on it is a press beside the menu.
    event->accept();
    if (menu_.isVisible()) menu_.hide();
}

void WaylandMenuAnchor::hide() { window_.hideAnchor(); }

XWaylandMenuAnchor::XWaylandMenuAnchor(QMenu& menu) : window_(menu, Qt::Window) {}

bool withholdsKeysFromXPopUps(const QString& windowManager) {
    // wlroots hands an X pop-up the keys itself; KWin and mutter do so only for a window they focus.
    return windowManager == QLatin1String("KWin") || windowManager == QLatin1String("GNOME Shell") ||
           windowManager == QLatin1String("Mutter");
}

std::optional<QPoint> XWaylandMenuAnchor::show(QPoint menuAt, PanelPoint&) {
    // Asked at the first opening: XWayland's window manager may start after the tray.
    if (!needed_) {
        const QString windowManager = windowManagerName();
        if (windowManager.isEmpty()) return menuAt;
        needed_ = withholdsKeysFromXPopUps(windowManager);
    }
    if (!*needed_) return menuAt;
    const QScreen* screen = QGuiApplication::screenAt(menuAt);
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The work area, not the screen: a window as large as the screen would be taken for a full-screen one.
    const QRect area = screen ? screen->availableGeometry() : QRect(menuAt, QSize(1, 1));
    window_.winId();
    skipTaskbar(window_.winId());
    window_.showAt(area);
    return menuAt;
}

void XWaylandMenuAnchor::hide() { window_.hideAnchor(); }

}  // namespace platform::qt
