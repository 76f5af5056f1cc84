/*
 * Opens a tray menu on Wayland as an xdg_popup whose parent is a see-through layer surface over
 * the whole output. make() binds the globals; show() picks the place, gives the window its layer
 * role and then the menu its pop-up role, which needs that parent. Signals from Qt's platform
 * windows give the roles again or drop them as wl_surfaces come and go. Each role is set up on a
 * private event queue, so that the wait for its configure event runs no Qt handlers, and is then
 * moved to the queue Qt dispatches.
 */
#include "platform/qt/placement/layer_shell_anchor.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <algorithm>
#include <cstring>

#include "platform/qt/placement/layer_shell_probe.h"
#include "platform/qt/placement/layer_shell_protocol.h"
#include "xdg-shell-client-protocol.h"

namespace platform::qt {
namespace {

// The highest version asked for; what is used of xdg_wm_base here exists since version 1.
constexpr uint32_t xdgWmBaseVersion = 1;

void* nativeResource(const char* name, QWindow* window = nullptr) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return nullptr;
    return window ? native->nativeResourceForWindow(name, window) : native->nativeResourceForIntegration(name);
}

// Null while the widget has no wl_surface; the functions that give roles then return, and the
// surface's creation signal calls them again.
wl_surface* surfaceOf(QWidget& widget) {
    return static_cast<wl_surface*>(nativeResource("surface", widget.windowHandle()));
}

struct Globals {
    wl_registry* registry = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_compositor* compositor = nullptr;
};

// The compositor announces each global by name and version. The first of each kind is bound, at no
// more than the announced version, since asking for a higher one is a protocol error.
void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !globals->shell)
        globals->shell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, layer_shell::version)));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !globals->wmBase)
        globals->wmBase = static_cast<xdg_wm_base*>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, xdgWmBaseVersion)));
    else if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !globals->compositor)
        globals->compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {global, globalRemoved};

// A compositor may take a client that leaves pings unanswered for hung.
void ping(void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }

const xdg_wm_base_listener wmBaseListener = {ping};

// The offered width and height are passed over, as the surface asks for the output's size itself.
void layerConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
    static_cast<LayerShellMenuAnchor*>(data)->anchorConfigured(serial);
}

void layerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<LayerShellMenuAnchor*>(data)->dismissed(); }

const layer_shell::SurfaceListener layerListener = {layerConfigure, layerClosed};

void menuSurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    static_cast<LayerShellMenuAnchor*>(data)->menuConfigured(serial);
}

const xdg_surface_listener menuSurfaceListener = {menuSurfaceConfigure};

// The place given here is not used; the xdg_surface configure event that follows it is the one to
// acknowledge.
void popupConfigure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}

void popupDone(void* data, xdg_popup*) { static_cast<LayerShellMenuAnchor*>(data)->dismissed(); }

// This event came with version 3 of xdg_wm_base; the entry fills the listener's last slot.
void popupRepositioned(void*, xdg_popup*, uint32_t) {}

const xdg_popup_listener popupListener = {popupConfigure, popupDone, popupRepositioned};

// Moves a proxy's events to a queue (null: the display's default one, which Qt dispatches).
template <typename Proxy>
void onQueue(Proxy* proxy, wl_event_queue* queue) {
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(proxy), queue);
}

}  // namespace

// A wl_surface cannot change its role once given, so Qt must not give one to the two windows that
// get theirs here. make() returns null unless this variable is set.
void leaveShellRolesOfBypassingWindows() { qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1"); }

std::unique_ptr<LayerShellMenuAnchor> LayerShellMenuAnchor::make(QMenu& menu) {
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT")) return nullptr;
    auto* display = static_cast<wl_display*>(nativeResource("wl_display"));
    if (!display) return nullptr;
    wl_event_queue* queue = wl_display_create_queue(display);
    if (!queue) return nullptr;
    // From here on the anchor owns the queue, and an early return cleans up through its
    // destructor.
    std::unique_ptr<LayerShellMenuAnchor> anchor(new LayerShellMenuAnchor(menu, display, queue));
    // A new proxy takes the queue of the one that made it. Through the wrapper the registry starts
    // on the private queue, so none of its events can reach the default one first.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    onQueue(wrapper, queue);
    Globals globals;
    globals.registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(globals.registry, &registryListener, &globals);
    // The compositor announces its globals before it answers the roundtrip, so one is enough.
    wl_display_roundtrip_queue(display, queue);
    // Handed over before the check, so that the destructor also frees what was bound when another
    // global is absent.
    anchor->registry_ = globals.registry;
    anchor->shell_ = globals.shell;
    anchor->wmBase_ = globals.wmBase;
    anchor->compositor_ = globals.compositor;
    if (!anchor->shell_ || !anchor->wmBase_ || !anchor->compositor_) return nullptr;
    // Pings can come at any time, and the private queue is dispatched only during waits, so this
    // proxy goes to the queue Qt serves.
    onQueue(anchor->wmBase_, nullptr);
    xdg_wm_base_add_listener(anchor->wmBase_, &wmBaseListener, nullptr);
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
    // The window covers the whole output, and what lies below must stay visible.
    window_.setAttribute(Qt::WA_TranslucentBackground);
    window_.setAttribute(Qt::WA_ShowWithoutActivating);
}

LayerShellMenuAnchor::~LayerShellMenuAnchor() {
    // Past the application's end Qt has closed the connection.
    if (!QCoreApplication::instance()) return;
    // The order matters: the pop-up before its parent, both roles before the globals that made
    // them, and the queue last, once no proxy uses it. The window and its wl_surface go after this
    // body.
    dropMenuRole();
    dropAnchorRole();
    if (wmBase_) xdg_wm_base_destroy(wmBase_);
    if (shell_) layer_shell::destroy(shell_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (registry_) wl_registry_destroy(registry_);
    wl_event_queue_destroy(queue_);
}

bool LayerShellMenuAnchor::follow(QWidget& widget, QPointer<QObject>& followed, const char* created,
                                  const char* destroyed) {
    // Asking for the id makes Qt create the platform window, which otherwise may not exist before
    // the first show.
    widget.winId();
    QPlatformWindow* platformWindow = widget.windowHandle() ? widget.windowHandle()->handle() : nullptr;
    // QPlatformWindow is no QObject itself; the cast succeeds only for a platform window class
    // that is one as well.
    auto* object = dynamic_cast<QObject*>(platformWindow);
    if (!object) return false;
    // The QPointer turns null when Qt deletes the platform window, so a new one is connected
    // afresh and the same one never twice.
    if (followed == object) return true;
    const bool anchor = &widget == &window_;
    // Direct connections run the slot inside the signal, before Qt's code goes on with the
    // surface.
    if (!QObject::connect(object, created, this, anchor ? SLOT(anchorSurfaceCreated()) : SLOT(menuSurfaceCreated()),
                          Qt::DirectConnection) ||
        !QObject::connect(object, destroyed, this,
                          anchor ? SLOT(anchorSurfaceDestroyed()) : SLOT(menuSurfaceDestroyed()), Qt::DirectConnection))
        return false;
    followed = object;
    return true;
}

// The first point is not used: the place comes from trayEnd() and is returned. The menu itself is
// not shown here, only given its role if it has a surface.
QPoint LayerShellMenuAnchor::show(QPoint, std::optional<QPoint> panelPoint) {
    const QScreen* screen = panelPoint ? QGuiApplication::screenAt(*panelPoint) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    output_ = screen ? screen->geometry() : QRect(QPoint(0, 0), window_.size());
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    wlOutput_ = screen && native
                    ? static_cast<wl_output*>(native->nativeResourceForScreen("output", const_cast<QScreen*>(screen)))
                    : nullptr;
    // Place, output and wish are set before any role is given, because the signals can call
    // giveAnchorRole() and giveMenuRole() from within the calls below.
    menuAt_ = trayEnd(panelPoint);
    wantShown_ = true;
    window_.setGeometry(output_);
    // Qt makes a wl_surface with each platform window and again at each show after a hide.
    follow(window_, followedAnchor_, SIGNAL(wlSurfaceCreated()), SIGNAL(wlSurfaceDestroyed()));
    // Serves a wl_surface that already exists. One that Qt makes in the show() below gets its role
    // through the signal; whichever comes second finds layerSurface_ set and returns.
    giveAnchorRole();
    window_.show();
    follow(menu_, followedMenu_, SIGNAL(wlSurfaceCreated()), SIGNAL(wlSurfaceDestroyed()));
    giveMenuRole();
    return menuAt_;
}

QPoint LayerShellMenuAnchor::trayEnd(std::optional<QPoint> panelPoint) {
    const QSize menu = menu_.sizeHint();
    const PanelSpace space =
        panelSpace(display_, queue_, compositor_, shell_, wmBase_, wlOutput_, output_.height()).value_or(PanelSpace{});
    // The point tells the bar's edge; before any, what the compositor told.
    const bool bottom =
        panelPoint ? panelPoint->y() - output_.top() > output_.bottom() - panelPoint->y() : space.bottom > space.top;
    // Space that could not be put to an edge counts towards the chosen one.
    int depth = (bottom ? space.bottom : space.top) + space.unplaced;
    // A bar that reserves no space reaches about twice as far as the middle of its icon.
    if (depth == 0 && panelPoint)
        depth = std::min(2 * (bottom ? output_.bottom() - panelPoint->y() : panelPoint->y() - output_.top()),
                         output_.height() / 4);
    // On an output of 1920x1080 at the origin, a panel point at y 1060 is 19 from the bottom and
    // so means a bottom bar. With no space reserved the depth is 2 * 19 = 38, under the cap of
    // 270. A menu of 300x200 then goes to x 1620 and y 1080 - 38 - 200 = 842.
    const int x = output_.right() + 1 - menu.width();
    const int y = bottom ? output_.bottom() + 1 - depth - menu.height() : output_.top() + depth;
    // A menu larger than the output starts at its left or top edge, not outside it.
    return {std::max(output_.left(), x), std::max(output_.top(), y)};
}

void LayerShellMenuAnchor::hide() {
    wantShown_ = false;
    // After the menu has gone: a pop-up outliving its parent is the compositor's error to raise.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A show() that came in before this ran has set the wish again, and the window stays.
            if (!wantShown_) window_.hide();
        },
        Qt::QueuedConnection);
}

void LayerShellMenuAnchor::anchorSurfaceCreated() { giveAnchorRole(); }

void LayerShellMenuAnchor::anchorSurfaceDestroyed() {
    // The pop-up goes first, as the layer surface is its parent.
    dropMenuRole();
    dropAnchorRole();
}

void LayerShellMenuAnchor::menuSurfaceCreated() { giveMenuRole(); }

void LayerShellMenuAnchor::menuSurfaceDestroyed() { dropMenuRole(); }

// The flag is a reference because the configure handlers set it during the roundtrip. After three
// rounds or a connection error the wait ends without it, and the callers carry on either way.
void LayerShellMenuAnchor::waitUntil(const bool& done) {
    for (int round = 0; round < 3 && !done; ++round)
        if (wl_display_roundtrip_queue(display_, queue_) < 0) return;
}

void LayerShellMenuAnchor::giveAnchorRole() {
    wl_surface* surface = surfaceOf(window_);
    if (!surface || layerSurface_) return;
    layerSurface_ = layer_shell::getLayerSurface(shell_, surface, wlOutput_, layer_shell::overlay, "maskwell-menu");
    // Puts the configure event where waitUntil() will dispatch it.
    onQueue(layerSurface_, queue_);
    layer_shell::addListener(layerSurface_, &layerListener, this);
    layer_shell::setSize(layerSurface_, uint32_t(output_.width()), uint32_t(output_.height()));
    // Held to all four edges, so that the surface spans the output and menu positions can be
    // counted from the output's corner.
    layer_shell::setAnchor(layerSurface_, layer_shell::anchorTop | layer_shell::anchorBottom | layer_shell::anchorLeft |
                                              layer_shell::anchorRight);
    // Over the panels too: a click on one is a click beside the menu.
    layer_shell::setExclusiveZone(layerSurface_, -1);
    // No grab is asked for the pop-up, so this surface is what claims the keyboard for the menu.
    layer_shell::setKeyboardInteractivity(layerSurface_, layer_shell::keyboardExclusive);
    // Cleared before the commit, or the value from an earlier opening would end the wait at once.
    anchorConfigured_ = false;
    // The protocol wants a first commit without a buffer; content may follow only after the
    // configure event is acknowledged.
    wl_surface_commit(surface);
    waitUntil(anchorConfigured_);
    // Later configure events come through Qt's own dispatching.
    onQueue(layerSurface_, nullptr);
}

void LayerShellMenuAnchor::giveMenuRole() {
    wl_surface* surface = surfaceOf(menu_);
    // Without a layer surface there is no parent; show() therefore gives the anchor its role
    // first.
    if (!surface || menuSurface_ || !layerSurface_) return;
    // The size the menu is about to take; its window may still have the last opening's.
    const QSize size = menu_.sizeHint().expandedTo(QSize(1, 1));
    // Counted from the layer surface's corner and kept inside it. On an output that starts at x
    // 1920, a menu at 3540 gets 1620.
    const QPoint at(std::clamp(menuAt_.x() - output_.x(), 0, std::max(0, output_.width() - 1)),
                    std::clamp(menuAt_.y() - output_.y(), 0, std::max(0, output_.height() - 1)));
    xdg_positioner* positioner = xdg_wm_base_create_positioner(wmBase_);
    // The protocol refuses a size of zero, hence the minimum of 1x1 above.
    xdg_positioner_set_size(positioner, size.width(), size.height());
    xdg_positioner_set_anchor_rect(positioner, at.x(), at.y(), 1, 1);
    // Anchor top left and gravity bottom right put the menu's top left corner on the point, from
    // where it grows right and down.
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    // The point is the tray's choice already; the compositor only keeps the menu where it allows pop-ups.
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    menuSurface_ = xdg_wm_base_get_xdg_surface(wmBase_, surface);
    onQueue(menuSurface_, queue_);
    xdg_surface_add_listener(menuSurface_, &menuSurfaceListener, this);
    // Made without an xdg parent; the layer surface becomes the parent through getPopup(), which
    // must come before the first commit.
    menuPopup_ = xdg_surface_get_popup(menuSurface_, nullptr, positioner);
    onQueue(menuPopup_, queue_);
    xdg_popup_add_listener(menuPopup_, &popupListener, this);
    layer_shell::getPopup(layerSurface_, menuPopup_);
    // The pop-up took over the positioner's values when it was made.
    xdg_positioner_destroy(positioner);
    // The same exchange as for the anchor: clear, commit, wait, then over to Qt's queue.
    menuConfigured_ = false;
    wl_surface_commit(surface);
    waitUntil(menuConfigured_);
    onQueue(menuSurface_, nullptr);
    onQueue(menuPopup_, nullptr);
}

void LayerShellMenuAnchor::dropMenuRole() {
    // The protocol wants the xdg_popup destroyed before its xdg_surface. The null pointers let
    // giveMenuRole() build both anew at the next opening.
    if (menuPopup_) xdg_popup_destroy(menuPopup_);
    if (menuSurface_) xdg_surface_destroy(menuSurface_);
    menuPopup_ = nullptr;
    menuSurface_ = nullptr;
}

void LayerShellMenuAnchor::dropAnchorRole() {
    if (layerSurface_) layer_shell::destroy(layerSurface_);
    layerSurface_ = nullptr;
}

// Called during the first wait and again at each later configure event; each serial must be
// acknowledged before the commit that answers it.
void LayerShellMenuAnchor::anchorConfigured(uint32_t serial) {
    anchorConfigured_ = true;
    if (layerSurface_) layer_shell::ackConfigure(layerSurface_, serial);
}

void LayerShellMenuAnchor::menuConfigured(uint32_t serial) {
    menuConfigured_ = true;
    if (menuSurface_) xdg_surface_ack_configure(menuSurface_, serial);
}

// Reached when the compositor ends the pop-up or closes the layer surface. Only the menu is hidden
// here; its role goes when Qt reports its wl_surface destroyed.
void LayerShellMenuAnchor::dismissed() {
    if (menu_.isVisible()) menu_.hide();
}

}  // namespace platform::qt
