#include "platform/qt/wayland/layer_shell_anchor.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <algorithm>

#include "platform/qt/wayland/layer_shell_probe.h"
#include "platform/qt/wayland/layer_shell_protocol.h"
#include "platform/qt/wayland/registry.h"
#include "xdg-shell-client-protocol.h"

namespace platform::qt {
namespace {

void* nativeResource(const char* name, QWindow* window = nullptr) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return nullptr;
    return window ? native->nativeResourceForWindow(name, window) : native->nativeResourceForIntegration(name);
}

wl_surface* surfaceOf(QWidget& widget) {
    return static_cast<wl_surface*>(nativeResource("surface", widget.windowHandle()));
}

void ping(void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }

const xdg_wm_base_listener wmBaseListener = {ping};

void layerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
    static_cast<LayerShellMenuAnchor*>(data)->anchorConfigured(serial);
}

void layerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<LayerShellMenuAnchor*>(data)->dismissed(); }

const layer_shell::SurfaceListener layerListener = {layerConfigure, layerClosed};

void menuSurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    static_cast<LayerShellMenuAnchor*>(data)->menuConfigured(serial);
}

const xdg_surface_listener menuSurfaceListener = {menuSurfaceConfigure};

void popupConfigure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}

void popupDone(void* data, xdg_popup*) { static_cast<LayerShellMenuAnchor*>(data)->dismissed(); }

void popupRepositioned(void*, xdg_popup*, uint32_t) {}

const xdg_popup_listener popupListener = {popupConfigure, popupDone, popupRepositioned};

}  // namespace

void leaveShellRolesOfBypassingWindows() { qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1"); }

std::unique_ptr<LayerShellMenuAnchor> LayerShellMenuAnchor::make(QMenu& menu) {
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT")) return nullptr;
    auto* display = static_cast<wl_display*>(nativeResource("wl_display"));
    if (!display) return nullptr;
    wl_event_queue* queue = wl_display_create_queue(display);
    if (!queue) return nullptr;
    std::unique_ptr<LayerShellMenuAnchor> anchor(new LayerShellMenuAnchor(menu, display, queue));
    anchor->globals_ = std::make_unique<WaylandGlobals>(display, queue);
    if (!anchor->globals_->shell || !anchor->globals_->wmBase || !anchor->globals_->compositor) return nullptr;
    onQueue(anchor->globals_->wmBase, nullptr);
    xdg_wm_base_add_listener(anchor->globals_->wmBase, &wmBaseListener, nullptr);
    // Qt's platform windows must be the Wayland ones whose wl_surface comes and goes with these signals.
    if (!anchor->follow(anchor->window_, anchor->followedAnchor_, SIGNAL(wlSurfaceCreated()),
                        SIGNAL(wlSurfaceDestroyed())))
        return nullptr;
    // A pop-up to Qt, so that it closes on a choice, on Escape and on a click beside it by itself.
    menu.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    return anchor;
}

LayerShellMenuAnchor::LayerShellMenuAnchor(QMenu& menu, wl_display* display, wl_event_queue* queue)
    : menu_(menu),
      window_(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      display_(display),
      queue_(queue) {
    window_.setAttribute(Qt::WA_TranslucentBackground);
    window_.setAttribute(Qt::WA_ShowWithoutActivating);
}

LayerShellMenuAnchor::~LayerShellMenuAnchor() {
    // Past the application's end Qt has closed the connection.
    if (!QCoreApplication::instance()) {
        (void)globals_.release();
        return;
    }
    dropMenuRole();
    dropAnchorRole();
    globals_.reset();
    wl_event_queue_destroy(queue_);
}

bool LayerShellMenuAnchor::follow(QWidget& widget, QPointer<QObject>& followed, const char* created,
                                  const char* destroyed) {
    widget.winId();
    QPlatformWindow* platformWindow = widget.windowHandle() ? widget.windowHandle()->handle() : nullptr;
    auto* object = dynamic_cast<QObject*>(platformWindow);
    if (!object) return false;
    if (followed == object) return true;
    const bool anchor = &widget == &window_;
    if (!QObject::connect(object, created, this, anchor ? SLOT(anchorSurfaceCreated()) : SLOT(menuSurfaceCreated()),
                          Qt::DirectConnection) ||
        !QObject::connect(object, destroyed, this,
                          anchor ? SLOT(anchorSurfaceDestroyed()) : SLOT(menuSurfaceDestroyed()), Qt::DirectConnection))
        return false;
    followed = object;
    return true;
}

QPoint LayerShellMenuAnchor::show(QPoint, const PanelPoint& panelPoint) {
    const QScreen* screen = panelPoint.output();
    output_ = screen ? screen->geometry() : QRect(QPoint(0, 0), window_.size());
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    wlOutput_ = screen && native
                    ? static_cast<wl_output*>(native->nativeResourceForScreen("output", const_cast<QScreen*>(screen)))
                    : nullptr;
    menuAt_ = trayEnd(panelPoint.named());
    wantShown_ = true;
    window_.setGeometry(output_);
    // Qt makes a wl_surface with each platform window and again at each show after a hide.
    follow(window_, followedAnchor_, SIGNAL(wlSurfaceCreated()), SIGNAL(wlSurfaceDestroyed()));
    giveAnchorRole();
    window_.show();
    follow(menu_, followedMenu_, SIGNAL(wlSurfaceCreated()), SIGNAL(wlSurfaceDestroyed()));
    giveMenuRole();
    return menuAt_;
}

QPoint LayerShellMenuAnchor::trayEnd(std::optional<QPoint> panelPoint) {
    const QSize menu = menu_.sizeHint();
    const PanelSpace space = panelSpace(display_, queue_, globals_->compositor, globals_->shell, globals_->wmBase,
                                        wlOutput_, output_.height())
                                 .value_or(PanelSpace{});
    // The point tells the bar's edge; before any, what the compositor told.
    const bool bottom =
        panelPoint ? PanelPoint::barEdge(*panelPoint, output_) == ScreenEdge::bottom : space.bottom > space.top;
    int depth = (bottom ? space.bottom : space.top) + space.unplaced;
    // A bar that reserves no space reaches about twice as far as the middle of its icon.
    if (depth == 0 && panelPoint)
        depth = std::min(2 * (bottom ? output_.bottom() - panelPoint->y() : panelPoint->y() - output_.top()),
                         output_.height() / 4);
    const int x = output_.right() + 1 - menu.width();
    const int y = bottom ? output_.bottom() + 1 - depth - menu.height() : output_.top() + depth;
    return {std::max(output_.left(), x), std::max(output_.top(), y)};
}

void LayerShellMenuAnchor::hide() {
    wantShown_ = false;
    // After the menu has gone: a pop-up outliving its parent is the compositor's error to raise.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!wantShown_) window_.hide();
        },
        Qt::QueuedConnection);
}

void LayerShellMenuAnchor::anchorSurfaceCreated() { giveAnchorRole(); }

void LayerShellMenuAnchor::anchorSurfaceDestroyed() {
    dropMenuRole();
    dropAnchorRole();
}

void LayerShellMenuAnchor::menuSurfaceCreated() { giveMenuRole(); }

void LayerShellMenuAnchor::menuSurfaceDestroyed() { dropMenuRole(); }

void LayerShellMenuAnchor::giveAnchorRole() {
    wl_surface* surface = surfaceOf(window_);
    if (!surface || layerSurface_) return;
    layerSurface_ =
        layer_shell::getLayerSurface(globals_->shell, surface, wlOutput_, layer_shell::overlay, "maskwell-menu");
    onQueue(layerSurface_, queue_);
    layer_shell::addListener(layerSurface_, &layerListener, this);
    layer_shell::setSize(layerSurface_, uint32_t(output_.width()), uint32_t(output_.height()));
    layer_shell::setAnchor(layerSurface_, layer_shell::anchorTop | layer_shell::anchorBottom | layer_shell::anchorLeft |
                                              layer_shell::anchorRight);
    // Over the panels too: a click on one is a click beside the menu.
    layer_shell::setExclusiveZone(layerSurface_, -1);
    layer_shell::setKeyboardInteractivity(layerSurface_, layer_shell::keyboardExclusive);
    anchorConfigured_ = false;
    wl_surface_commit(surface);
    roundTripsUntil(display_, queue_, anchorConfigured_);
    onQueue(layerSurface_, nullptr);
}

void LayerShellMenuAnchor::giveMenuRole() {
    wl_surface* surface = surfaceOf(menu_);
    if (!surface || menuSurface_ || !layerSurface_) return;
    // The size the menu is about to take; its window may still have the last opening's.
    const QSize size = menu_.sizeHint().expandedTo(QSize(1, 1));
    const QPoint at(std::clamp(menuAt_.x() - output_.x(), 0, std::max(0, output_.width() - 1)),
                    std::clamp(menuAt_.y() - output_.y(), 0, std::max(0, output_.height() - 1)));
    xdg_positioner* positioner = xdg_wm_base_create_positioner(globals_->wmBase);
    xdg_positioner_set_size(positioner, size.width(), size.height());
    xdg_positioner_set_anchor_rect(positioner, at.x(), at.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    // The point is the tray's choice already; the compositor only keeps the menu where it allows pop-ups.
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    menuSurface_ = xdg_wm_base_get_xdg_surface(globals_->wmBase, surface);
    onQueue(menuSurface_, queue_);
    xdg_surface_add_listener(menuSurface_, &menuSurfaceListener, this);
    menuPopup_ = xdg_surface_get_popup(menuSurface_, nullptr, positioner);
    onQueue(menuPopup_, queue_);
    xdg_popup_add_listener(menuPopup_, &popupListener, this);
    layer_shell::getPopup(layerSurface_, menuPopup_);
    xdg_positioner_destroy(positioner);
    menuConfigured_ = false;
    wl_surface_commit(surface);
    roundTripsUntil(display_, queue_, menuConfigured_);
    onQueue(menuSurface_, nullptr);
    onQueue(menuPopup_, nullptr);
}

void LayerShellMenuAnchor::dropMenuRole() {
    if (menuPopup_) xdg_popup_destroy(menuPopup_);
    if (menuSurface_) xdg_surface_destroy(menuSurface_);
    menuPopup_ = nullptr;
    menuSurface_ = nullptr;
}

void LayerShellMenuAnchor::dropAnchorRole() {
    if (layerSurface_) layer_shell::destroy(layerSurface_);
    layerSurface_ = nullptr;
}

void LayerShellMenuAnchor::anchorConfigured(uint32_t serial) {
    anchorConfigured_ = true;
    if (layerSurface_) layer_shell::ackConfigure(layerSurface_, serial);
}

void LayerShellMenuAnchor::menuConfigured(uint32_t serial) {
    menuConfigured_ = true;
    if (menuSurface_) xdg_surface_ack_configure(menuSurface_, serial);
}

void LayerShellMenuAnchor::dismissed() {
    if (menu_.isVisible()) menu_.hide();
}

}  // namespace platform::qt
