#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/wayland/menu_anchor.h"

class QMenu;
class QScreen;
struct wl_display;
struct wl_event_queue;
struct wl_output;
struct wl_pointer;
struct wl_surface;
struct xdg_popup;
struct xdg_surface;
struct zwlr_layer_surface_v1;

namespace platform::qt {

class ClearBuffer;
class LayerShellMenuAnchor;
class WaylandGlobals;

// Asks Qt to give windows that bypass the window manager a plain wl_surface
// with no shell role, so that the tray can give them one. Must run before the
// application object is made; changes nothing for other windows.
void leaveShellRolesOfBypassingWindows();

// A clear layer surface over one whole output, above its panels: a click on it
// is a click beside the menu. Qt drops a window's wl_surface on every hide, so
// the role is given afresh at each wl_surface, before Qt attaches its first
// buffer; a clear buffer of the tray's own puts it on screen at once, so that
// the compositor tells where the pointer is on it.
class OutputCover final : public QObject {
    Q_OBJECT

public:
    explicit OutputCover(LayerShellMenuAnchor& owner);
    ~OutputCover() override;

    // Over `screen`; false when Qt's platform window is not the expected Wayland one.
    bool show(QScreen* screen);
    void hide() { window_.hide(); }
    // The keys, which the menu of this cover is handed by Qt.
    void takeKeys();

    QRect geometry() const { return geometry_; }
    wl_output* output() const { return output_; }
    zwlr_layer_surface_v1* layer() const { return layer_; }
    wl_surface* surface() const;

    // For the protocol's listener.
    void configured(uint32_t serial);
    void closed();

private slots:
    void surfaceCreated() { giveRole(); }
    void surfaceDestroyed();

private:
    bool follow();
    void giveRole();
    void dropRole();

    LayerShellMenuAnchor& owner_;
    QWidget window_;
    QPointer<QObject> followed_;
    QRect geometry_;
    qreal scale_ = 1;
    wl_output* output_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    bool configured_ = false;
    std::unique_ptr<ClearBuffer> content_;
};

// Where the compositor offers the wlr layer shell (sway, KWin): every output is
// covered by an OutputCover while the menu is open, and the menu is an
// xdg_popup of the cover of the bar's output, placed beside the bar, so it is
// never a window of a task bar. The covers take every click beside the menu
// (on any output), which Qt's own pop-up handling turns into the menu's close,
// as under an X grab; the menu's cover takes the keys.
//
// Where the bars are is asked of the compositor at each opening, output by
// output (barSpace). For a menu that follows a click the pointer is on the
// icon: the place the covers are told it has decides, with the panel's point,
// where the icon is (PanelPoint::judgeOnBars).
class LayerShellMenuAnchor final : public QObject, public MenuAnchor {
    Q_OBJECT

public:
    // Absent where there is no layer shell, or Qt's Wayland windows are not as expected.
    static std::unique_ptr<LayerShellMenuAnchor> make(QMenu& menu);
    ~LayerShellMenuAnchor() override;

    std::optional<QPoint> show(QPoint menuAt, PanelPoint& panelPoint) override;
    void hide() override;

    // For the covers and the protocol's listeners.
    void coverGone(const OutputCover& cover);
    void menuConfigured(uint32_t serial);
    void dismissed();
    void pointerAt(wl_surface* surface, QPointF at);
    void pointerLeft();
    void seatHasPointer(bool has);
    wl_display* display() const { return display_; }
    wl_event_queue* queue() const { return queue_; }
    const WaylandGlobals& globals() const { return *globals_; }

private slots:
    void menuSurfaceCreated() { giveMenuRole(); }
    void menuSurfaceDestroyed() { dropMenuRole(); }

private:
    LayerShellMenuAnchor(QMenu& menu, wl_display* display, wl_event_queue* queue);
    bool followMenu();
    void giveMenuRole();
    void dropMenuRole();
    // The pointer's place on a cover, in Qt's global coordinates, once a cover is on screen under it.
    std::optional<QPoint> pointerOnCovers();

    QMenu& menu_;
    wl_display* display_;
    // The roles' first configure is waited for on a queue of our own, so that Qt's events are not dispatched meanwhile.
    wl_event_queue* queue_;
    std::unique_ptr<WaylandGlobals> globals_;
    std::vector<std::unique_ptr<OutputCover>> covers_;
    // The cover the menu is a pop-up of.
    OutputCover* menuCover_ = nullptr;
    xdg_surface* menuSurface_ = nullptr;
    xdg_popup* menuPopup_ = nullptr;
    bool menuConfigured_ = false;
    // The menu's place, in Qt's global coordinates.
    QPoint menuAt_;
    QPointer<QObject> followedMenu_;
    bool wantShown_ = false;
    wl_pointer* pointer_ = nullptr;
    wl_surface* pointerSurface_ = nullptr;
    QPointF pointerPlace_;
};

}  // namespace platform::qt
