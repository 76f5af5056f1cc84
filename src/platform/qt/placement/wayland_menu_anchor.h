#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QWidget>

#include "platform/qt/placement/menu_anchor.h"

class QKeyEvent;
class QMenu;

namespace platform::qt {

// Whether Qt runs on a Wayland compositor, where a client cannot place a
// surface at a point of the screen and Qt shows a menu that has no parent
// surface as a toplevel window, which a tiling compositor tiles.
bool onWayland();

// There the menu opens as a pop-up of a small clear window of fixed size,
// which the compositor places itself (sway floats it, centred; mutter puts it
// at the work area's top-left), once it is on screen. Qt makes a
// tool-tip window with a parent an xdg_popup without needing a pointer or key
// press to grab with; a popup-type one it would make a toplevel again.
// The anchor asks not to take the focus (WindowDoesNotAcceptFocus), yet sway and
// mutter activate a new toplevel all the same; the keys it then gets, not the
// pop-up, it hands on to the menu.
class MenuAnchorWindow final : public QWidget {
public:
    explicit MenuAnchorWindow(QMenu& menu);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMenu& menu_;
};

// Where there is no layer shell to give the anchor a place of the tray's choosing.
class WaylandMenuAnchor final : public MenuAnchor {
public:
    explicit WaylandMenuAnchor(QMenu& menu);

    // The point asked for cannot be had: the menu opens where the compositor puts the anchor.
    QPoint show(QPoint menuAt, std::optional<QPoint> panelPoint) override;
    void hide() override;

private:
    QMenu& menu_;
    MenuAnchorWindow window_;
    // Set once the anchor had the focus: losing it then means a click elsewhere.
    bool wasActive_ = false;
    QMetaObject::Connection focus_;
};

}  // namespace platform::qt
