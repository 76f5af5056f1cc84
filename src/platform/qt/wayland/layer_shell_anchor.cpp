/*
 * Opens a menu as an xdg_popup of a clear layer surface, with such a surface over each output.
 * LayerShellMenuAnchor::show puts up the covers, measures the bars, settles the menu's place and
 * then gives the menu its role. A role is given either at once or from Qt's wlSurfaceCreated
 * signal, whichever first finds a wl_surface, so both role givers do nothing when called again.
 * First configures are waited for on a private queue, which the objects leave afterwards. Teardown
 * runs the other way: the pop-up goes before the layer surface it hangs from.
 */
#include "platform/qt/wayland/layer_shell_anchor.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <algorithm>

#include "platform/qt/placement/menu_placement.h"
#include "platform/qt/placement/panel_point.h"
#include "platform/qt/wayland/bar_space.h"
#include "platform/qt/wayland/clear_buffer.h"
#include "platform/qt/wayland/layer_shell_probe.h"
#include "platform/qt/wayland/layer_shell_protocol.h"
#include "platform/qt/wayland/registry.h"
#include "xdg-shell-client-protocol.h"

namespace platform::qt {
namespace {

// How long a menu that follows a click waits to be told where the pointer is: a
// few round trips on a compositor that tells it at once (sway and KWin do).
constexpr int pointerBoundMs = 150;

void* nativeResource(const char* name, QWindow* window = nullptr) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!native) return nullptr;
    return window ? native->nativeResourceForWindow(name, window) : native->nativeResourceForIntegration(name);
}

wl_surface* surfaceOf(QWidget& widget) {
    return static_cast<wl_surface*>(nativeResource("surface", widget.windowHandle()));
}

// Follows Qt's platform window of `widget`: its wl_surface comes and goes with these signals.
bool followSurfaces(QWidget& widget, QPointer<QObject>& followed, QObject* receiver, const char* created,
                    const char* destroyed) {
    // Asked for its side effect: it makes Qt create the native window, without which
    // windowHandle() may still be null.
    widget.winId();
    QPlatformWindow* platformWindow = widget.windowHandle() ? widget.windowHandle()->handle() : nullptr;
    // QPlatformWindow is no QObject itself; the cast succeeds only where the platform's class
    // inherits both, as the Wayland one does.
    auto* object = dynamic_cast<QObject*>(platformWindow);
    if (!object) return false;
    // Connecting twice would run the slots twice. The QPointer clears itself when Qt deletes the
    // platform window, so a new one is connected again.
    if (followed == object) return true;
    // Matched by name at run time, so a Qt without these signals yields false, not a build error.
    // Direct, so that the role is given inside the signal, before Qt goes on to attach a buffer.
    if (!QObject::connect(object, SIGNAL(wlSurfaceCreated()), receiver, created, Qt::DirectConnection) ||
        !QObject::connect(object, SIGNAL(wlSurfaceDestroyed()), receiver, destroyed, Qt::DirectConnection))
        return false;
    followed = object;
    return true;
}

// A client that leaves pings unanswered may be treated as hung by the compositor.
void ping(void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); }

const xdg_wm_base_listener wmBaseListener = {ping};

// The offered size is ignored, since the cover asks for its output's full size itself.
void coverConfigure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t, uint32_t) {
    static_cast<OutputCover*>(data)->configured(serial);
}

void coverClosed(void* data, zwlr_layer_surface_v1*) { static_cast<OutputCover*>(data)->closed(); }

const layer_shell::SurfaceListener coverListener = {coverConfigure, coverClosed};

void menuSurfaceConfigure(void* data, xdg_surface*, uint32_t serial) {
    static_cast<LayerShellMenuAnchor*>(data)->menuConfigured(serial);
}

const xdg_surface_listener menuSurfaceListener = {menuSurfaceConfigure};

// The final place is not read back: the menu's position is worked out beforehand, and the
// acknowledgement belongs to the xdg_surface's configure.
void popupConfigure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}

void popupDone(void* data, xdg_popup*) { static_cast<LayerShellMenuAnchor*>(data)->dismissed(); }

void popupRepositioned(void*, xdg_popup*, uint32_t) {}

const xdg_popup_listener popupListener = {popupConfigure, popupDone, popupRepositioned};

LayerShellMenuAnchor* anchorOf(void* data) { return static_cast<LayerShellMenuAnchor*>(data); }

// Enter names the surface but motion does not, so motion passes null, which pointerAt() reads as
// the surface entered last.
void pointerEnter(void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    anchorOf(data)->pointerAt(surface, QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)));
}

void pointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) { anchorOf(data)->pointerLeft(); }

void pointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    anchorOf(data)->pointerAt(nullptr, QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)));
}

// Ignored, yet the slot must be filled: libwayland aborts on an event whose handler is null. The
// null slots in the table are for events that a version 1 pointer is not sent.
void pointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}

void pointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

// Version 1 of the seat: where the pointer is, nothing more; Qt handles the input itself.
const wl_pointer_listener pointerListener = {pointerEnter, pointerLeave, pointerMotion, pointerButton, pointerAxis,
                                             nullptr,      nullptr,      nullptr,       nullptr,       nullptr};

// The capabilities are bits: 3 (pointer and keyboard) gives true, 2 (keyboard alone) gives false.
void seatCapabilities(void* data, wl_seat*, uint32_t capabilities) {
    anchorOf(data)->seatHasPointer((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0);
}

void seatName(void*, wl_seat*, const char*) {}

const wl_seat_listener seatListener = {seatCapabilities, seatName};

// The outputs in Qt's order, the primary first: the one a menu opens on when nothing tells another.
QList<QScreen*> screensPrimaryFirst() {
    // With outputs A, B and B primary this gives B, A. A primary that is not in the list is not
    // added.
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary && screens.removeOne(primary)) screens.prepend(primary);
    return screens;
}

}  // namespace

// make() looks for this variable and gives no anchor without it.
void leaveShellRolesOfBypassingWindows() { qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1"); }

OutputCover::OutputCover(LayerShellMenuAnchor& owner)
    : owner_(owner), window_(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint) {
    // Qt draws its own buffer on this surface later; translucency keeps that one clear as well.
    window_.setAttribute(Qt::WA_TranslucentBackground);
    window_.setAttribute(Qt::WA_ShowWithoutActivating);
}

OutputCover::~OutputCover() {
    // Runs before window_ is destroyed, so the layer surface goes while the wl_surface under it
    // still stands.
    if (QCoreApplication::instance()) dropRole();
}

bool OutputCover::follow() {
    return followSurfaces(window_, followed_, this, SLOT(surfaceCreated()), SLOT(surfaceDestroyed()));
}

wl_surface* OutputCover::surface() const { return surfaceOf(const_cast<QWidget&>(window_)); }

bool OutputCover::show(QScreen* screen) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    // Geometry, scale and output are stored first because giveRole() reads them, possibly from the
    // signal raised inside window_.show().
    geometry_ = screen->geometry();
    scale_ = screen->devicePixelRatio();
    output_ = native ? static_cast<wl_output*>(native->nativeResourceForScreen("output", screen)) : nullptr;
    window_.setGeometry(geometry_);
    // Qt makes a wl_surface with each platform window and again at each show after a hide.
    if (!follow()) return false;
    // Serves a wl_surface that exists already; if there is none yet, surfaceCreated() does it
    // during the show below.
    giveRole();
    window_.show();
    return true;
}

void OutputCover::giveRole() {
    wl_surface* surface = this->surface();
    if (!surface || layer_) return;
    layer_ =
        layer_shell::getLayerSurface(owner_.globals().shell, surface, output_, layer_shell::overlay, "maskwell-menu");
    // The compositor sends the first configure only in answer to the commit below, so none is lost
    // before the queue and the listener are set.
    onQueue(layer_, owner_.queue());
    layer_shell::addListener(layer_, &coverListener, this);
    layer_shell::setSize(layer_, uint32_t(geometry_.width()), uint32_t(geometry_.height()));
    layer_shell::setAnchor(layer_, layer_shell::anchorTop | layer_shell::anchorBottom | layer_shell::anchorLeft |
                                       layer_shell::anchorRight);
    // Over the panels too: a click on one is a click beside the menu.
    layer_shell::setExclusiveZone(layer_, -1);
    // Still true from the previous role, which would end the wait below at once.
    configured_ = false;
    // A commit without a buffer asks for the first configure; attaching a buffer before that is
    // acknowledged is a protocol error. configured() sets the flag and acknowledges during the
    // wait.
    wl_surface_commit(surface);
    roundTripsUntil(owner_.display(), owner_.queue(), configured_);
    // At the scale Qt draws the window at, which Qt may have told the surface already.
    const int scale = std::max(1, qRound(scale_));
    // A ratio of 1.5 rounds to 2, so a 1920x1080 cover gets a 3840x2160 buffer, which a buffer
    // scale of 2 brings back to 1920x1080. Kept in a member because the compositor reads the
    // memory while it is attached.
    content_ = std::make_unique<ClearBuffer>(owner_.globals().shm, geometry_.size() * scale);
    if (content_->buffer()) {
        wl_surface_set_buffer_scale(surface, scale);
        wl_surface_attach(surface, content_->buffer(), 0, 0);
        wl_surface_commit(surface);
    }
    // The private queue is dispatched only during the tray's own waits; a later close or configure
    // would lie there unread.
    onQueue(layer_, nullptr);
}

void OutputCover::takeKeys() {
    wl_surface* surface = this->surface();
    if (!layer_ || !surface) return;
    // Pending state, which takes effect with the commit below.
    layer_shell::setKeyboardInteractivity(layer_, layer_shell::keyboardExclusive);
    wl_surface_commit(surface);
}

void OutputCover::surfaceDestroyed() {
    // The menu's pop-up has to go before its parent's layer surface, hence the owner is told
    // first.
    owner_.coverGone(*this);
    dropRole();
}

void OutputCover::dropRole() {
    if (layer_) layer_shell::destroy(layer_);
    // Null is what lets giveRole() make a new role for the next wl_surface.
    layer_ = nullptr;
    content_.reset();
}

void OutputCover::closed() { owner_.dismissed(); }

void OutputCover::configured(uint32_t serial) {
    // Later configures arrive here too and are acknowledged the same way; the flag matters only to
    // the wait in giveRole().
    configured_ = true;
    if (layer_) layer_shell::ackConfigure(layer_, serial);
}

std::unique_ptr<LayerShellMenuAnchor> LayerShellMenuAnchor::make(QMenu& menu) {
    // A wl_surface can hold one kind of role in its life, so a shell role given by Qt would rule
    // out the tray's.
    if (!qEnvironmentVariableIsSet("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT")) return nullptr;
    auto* display = static_cast<wl_display*>(nativeResource("wl_display"));
    if (!display) return nullptr;
    wl_event_queue* queue = wl_display_create_queue(display);
    if (!queue) return nullptr;
    // Made before the checks that follow, so that its destructor frees the queue at every early
    // return.
    std::unique_ptr<LayerShellMenuAnchor> anchor(new LayerShellMenuAnchor(menu, display, queue));
    anchor->globals_ = std::make_unique<WaylandGlobals>(display, queue);
    const WaylandGlobals& globals = *anchor->globals_;
    // A missing seat or shm is no hindrance: the menu then opens without a pointer place, or the
    // covers without the clear buffer.
    if (!globals.shell || !globals.wmBase || !globals.compositor) return nullptr;
    // Pings can come at any time, so they must not wait on the private queue. Objects made from
    // wmBase start on its queue, which is why giveMenuRole() moves its own back for the wait.
    onQueue(globals.wmBase, nullptr);
    xdg_wm_base_add_listener(globals.wmBase, &wmBaseListener, nullptr);
    // Told on the tray's queue, as the seat gains a pointer (a virtual one may come later).
    if (globals.seat) wl_seat_add_listener(globals.seat, &seatListener, anchor.get());
    // Brings in the seat's capabilities, so that pointer_ can exist at the first opening.
    roundTrip(display, queue);
    // Qt's platform windows must be the Wayland ones whose wl_surface comes and goes with these signals.
    if (!anchor->followMenu()) return nullptr;
    // A pop-up to Qt, so that it closes on a choice, on Escape and on a click beside it by itself.
    menu.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    return anchor;
}

LayerShellMenuAnchor::LayerShellMenuAnchor(QMenu& menu, wl_display* display, wl_event_queue* queue)
    : menu_(menu), display_(display), queue_(queue) {}

LayerShellMenuAnchor::~LayerShellMenuAnchor() {
    // Past the application's end Qt has closed the connection.
    if (!QCoreApplication::instance()) {
        // Released, not deleted: their destructors would use the closed connection.
        for (auto& cover : covers_) (void)cover.release();
        (void)globals_.release();
        return;
    }
    // From child to parent: the menu's pop-up, the covers, the pointer and globals, and last the
    // queue, which must outlive the objects assigned to it.
    dropMenuRole();
    covers_.clear();
    if (pointer_) wl_pointer_destroy(pointer_);
    globals_.reset();
    wl_event_queue_destroy(queue_);
}

bool LayerShellMenuAnchor::followMenu() {
    // make() uses this as a test; show() repeats it because Qt may have replaced the platform
    // window since, for instance when the window flags changed.
    return followSurfaces(menu_, followedMenu_, this, SLOT(menuSurfaceCreated()), SLOT(menuSurfaceDestroyed()));
}

std::optional<QPoint> LayerShellMenuAnchor::show(QPoint, PanelPoint& panelPoint) {
    const QList<QScreen*> screens = screensPrimaryFirst();
    if (screens.isEmpty()) return std::nullopt;
    // Entry i of outputs, screens and covers_ is the same output, which the index chosen below
    // relies on. Covers are kept between openings and added when outputs are.
    std::vector<OutputBars> outputs;
    while (covers_.size() < size_t(screens.size())) covers_.push_back(std::make_unique<OutputCover>(*this));
    for (qsizetype i = 0; i < screens.size(); ++i) {
        OutputCover& cover = *covers_[size_t(i)];
        if (!cover.show(screens[i])) return std::nullopt;
        // An output without an answer still gets an entry, with a default BarSpace, so the indices
        // stay in step.
        outputs.push_back(
            {cover.geometry(),
             barSpace(display_, queue_, *globals_, cover.output(), cover.geometry().size()).value_or(BarSpace{})});
    }
    // After an output is unplugged, three covers for two screens leave covers_[2] to be hidden.
    for (size_t i = size_t(screens.size()); i < covers_.size(); ++i) covers_[i]->hide();
    // Also calls off a hide() whose queued part has not run yet.
    wantShown_ = true;
    // The pointer is asked for only while the point is unjudged, because asking can hold up the
    // opening for pointerBoundMs.
    panelPoint.judgeOnBars(outputs, panelPoint.unjudged() ? pointerOnCovers() : std::nullopt);
    const std::optional<QPoint> icon = panelPoint.iconOnBar();
    // Falls back to the primary output, which screensPrimaryFirst() put at index 0.
    const size_t index = barOutput(outputs, icon).value_or(0);
    const OutputBars& bars = outputs[index];
    const QRect area = barFreeArea(bars, icon);
    const QRect anchor = icon ? QRect(*icon, QSize(1, 1)) : panelCornerAnchor(bars.output, area);
    menuAt_ = menuPositionBeside(anchor, menu_.sizeHint(), bars.output, area);
    // menuCover_ and menuAt_ must be set before giveMenuRole(), which also runs from
    // menuSurfaceCreated() if the menu has no wl_surface yet.
    menuCover_ = covers_[index].get();
    menuCover_->takeKeys();
    followMenu();
    giveMenuRole();
    return menuAt_;
}

std::optional<QPoint> LayerShellMenuAnchor::pointerOnCovers() {
    QElapsedTimer waited;
    waited.start();
    const auto found = [this]() -> std::optional<QPoint> {
        // The seat reports the pointer on any surface of this connection, Qt's other windows
        // included, so only a cover's counts. On a cover at (1920, 0), a place of (100.4, 5.6)
        // becomes (2020, 6).
        for (const auto& cover : covers_)
            if (pointerSurface_ && cover->surface() == pointerSurface_)
                return cover->geometry().topLeft() + pointerPlace_.toPoint();
        return std::nullopt;
    };
    // Without a pointer there is no wait at all. The time is checked between round trips, so one
    // slow answer can overrun the bound.
    while (pointer_ && !found() && waited.elapsed() < pointerBoundMs)
        if (!roundTrip(display_, queue_)) break;
    return found();
}

void LayerShellMenuAnchor::pointerAt(wl_surface* surface, QPointF at) {
    if (surface) pointerSurface_ = surface;
    pointerPlace_ = at;
}

// Moving between covers sends a leave and then an enter; in between, pointerOnCovers() finds
// nothing.
void LayerShellMenuAnchor::pointerLeft() { pointerSurface_ = nullptr; }

void LayerShellMenuAnchor::seatHasPointer(bool has) {
    if (has && !pointer_) {
        // Capabilities may be announced repeatedly; the test on pointer_ keeps it to one pointer
        // object.
        pointer_ = wl_seat_get_pointer(globals_->seat);
        onQueue(pointer_, queue_);
        wl_pointer_add_listener(pointer_, &pointerListener, this);
    } else if (!has && pointer_) {
        wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
        // A place left by a pointer that is gone must not decide where the icon is.
        pointerSurface_ = nullptr;
    }
}

void LayerShellMenuAnchor::hide() {
    wantShown_ = false;
    // After the menu has gone: a pop-up outliving its parent is the compositor's error to raise.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A show() that came before this ran wants the covers kept. With this object as the
            // context, Qt drops the call if the anchor is destroyed first.
            if (wantShown_) return;
            for (auto& cover : covers_) cover->hide();
        },
        Qt::QueuedConnection);
}

void LayerShellMenuAnchor::coverGone(const OutputCover& cover) {
    // The other covers have no pop-up hanging from them. A later giveMenuRole() is held off by the
    // cover's null layer() until it has a role again.
    if (&cover == menuCover_) dropMenuRole();
}

void LayerShellMenuAnchor::giveMenuRole() {
    wl_surface* surface = surfaceOf(menu_);
    if (!surface || menuSurface_ || !menuCover_ || !menuCover_->layer()) return;
    const QRect output = menuCover_->geometry();
    // The size the menu is about to take; its window may still have the last opening's.
    const QSize size = menu_.sizeHint().expandedTo(QSize(1, 1));
    // From global to cover coordinates, kept on the output: on one at x 1920 and 1920 wide, 3900
    // becomes 1980 and is held to 1919. The inner max keeps the upper bound from falling below 0,
    // which std::clamp does not allow.
    const QPoint at(std::clamp(menuAt_.x() - output.x(), 0, std::max(0, output.width() - 1)),
                    std::clamp(menuAt_.y() - output.y(), 0, std::max(0, output.height() - 1)));
    xdg_positioner* positioner = xdg_wm_base_create_positioner(globals_->wmBase);
    xdg_positioner_set_size(positioner, size.width(), size.height());
    // Together with the top-left anchor and bottom-right gravity, this puts the menu's top-left
    // corner exactly on the point.
    xdg_positioner_set_anchor_rect(positioner, at.x(), at.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    // The point is the tray's choice already; the compositor only keeps the menu where it allows pop-ups.
    xdg_positioner_set_constraint_adjustment(positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    menuSurface_ = xdg_wm_base_get_xdg_surface(globals_->wmBase, surface);
    onQueue(menuSurface_, queue_);
    xdg_surface_add_listener(menuSurface_, &menuSurfaceListener, this);
    // Created without a parent because the parent is a layer surface; getPopup() below names it,
    // and must do so before the first commit.
    menuPopup_ = xdg_surface_get_popup(menuSurface_, nullptr, positioner);
    onQueue(menuPopup_, queue_);
    xdg_popup_add_listener(menuPopup_, &popupListener, this);
    layer_shell::getPopup(menuCover_->layer(), menuPopup_);
    xdg_positioner_destroy(positioner);
    menuConfigured_ = false;
    wl_surface_commit(surface);
    roundTripsUntil(display_, queue_, menuConfigured_);
    // From here on popupDone() has to arrive while the menu is open and the tray waits for
    // nothing.
    onQueue(menuSurface_, nullptr);
    onQueue(menuPopup_, nullptr);
}

void LayerShellMenuAnchor::dropMenuRole() {
    // The protocol wants the role object destroyed before its xdg_surface.
    if (menuPopup_) xdg_popup_destroy(menuPopup_);
    if (menuSurface_) xdg_surface_destroy(menuSurface_);
    menuPopup_ = nullptr;
    menuSurface_ = nullptr;
}

void LayerShellMenuAnchor::menuConfigured(uint32_t serial) {
    menuConfigured_ = true;
    if (menuSurface_) xdg_surface_ack_configure(menuSurface_, serial);
}

void LayerShellMenuAnchor::dismissed() {
    // Reached from a dismissed pop-up and from a closed cover, possibly both for one closing; the
    // second finds the menu hidden.
    if (menu_.isVisible()) menu_.hide();
}

}  // namespace platform::qt
