#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "platform/qt/wayland/menu_anchor.h"

class QMenu;
struct wl_display;
struct wl_event_queue;
struct wl_output;
struct xdg_popup;
struct xdg_surface;
struct zwlr_layer_surface_v1;

namespace platform::qt {

class WaylandGlobals;

// Asks Qt to give windows that bypass the window manager a plain wl_surface
// with no shell role, so that the tray can give them one. Must run before the
// application object is made; changes nothing for other windows.
void leaveShellRolesOfBypassingWindows();

// Where the compositor offers the wlr layer shell (sway, KWin): the anchor is
// a clear layer surface over the whole output, above its panels, and the menu
// an xdg_popup of it placed at the bar's tray end, so the menu opens beside the
// bar and is never a window of a task bar. The layer surface
// takes the keys and every click beside the menu, which Qt's own pop-up
// handling then turns into the menu's close, as under an X grab.
//
// Qt drops a window's wl_surface on every hide and may make a new platform
// window for the menu, so the roles are given afresh at each wl_surface, before
// Qt attaches its first buffer.
class LayerShellMenuAnchor final : public QObject, public MenuAnchor {
    Q_OBJECT

public:
    // Absent where there is no layer shell, or Qt's Wayland windows are not as expected.
    static std::unique_ptr<LayerShellMenuAnchor> make(QMenu& menu);
    ~LayerShellMenuAnchor() override;

    QPoint show(QPoint menuAt, const PanelPoint& panelPoint) override;
    void hide() override;

    // For the protocol's listeners.
    void anchorConfigured(uint32_t serial);
    void menuConfigured(uint32_t serial);
    void dismissed();

private slots:
    void anchorSurfaceCreated();
    void anchorSurfaceDestroyed();
    void menuSurfaceCreated();
    void menuSurfaceDestroyed();

private:
    LayerShellMenuAnchor(QMenu& menu, wl_display* display, wl_event_queue* queue);
    bool follow(QWidget& widget, QPointer<QObject>& followed, const char* created, const char* destroyed);
    void giveAnchorRole();
    void giveMenuRole();
    void dropMenuRole();
    void dropAnchorRole();
    // The tray end of the bar: the right end of the edge the panel's point is
    // nearer to (waybar names its icon's own coordinates, so the point is
    // trusted for the edge only); without one, the edge the compositor's
    // placing of pop-ups tells, else the top.
    QPoint trayEnd(std::optional<QPoint> panelPoint);

    QMenu& menu_;
    QWidget window_;
    wl_display* display_;
    // The roles' first configure is waited for on a queue of our own, so that Qt's events are not dispatched meanwhile.
    wl_event_queue* queue_;
    std::unique_ptr<WaylandGlobals> globals_;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    xdg_surface* menuSurface_ = nullptr;
    xdg_popup* menuPopup_ = nullptr;
    bool anchorConfigured_ = false;
    bool menuConfigured_ = false;
    // The output the anchor covers, in Qt's global coordinates, and the menu's place on it.
    QRect output_;
    wl_output* wlOutput_ = nullptr;
    QPoint menuAt_;
    QPointer<QObject> followedAnchor_;
    QPointer<QObject> followedMenu_;
    bool wantShown_ = false;
};

}  // namespace platform::qt
