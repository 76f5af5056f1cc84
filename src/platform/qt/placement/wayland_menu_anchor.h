#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "platform/qt/placement/menu_anchor.h"

class QKeyEvent;
class QMouseEvent;
class QMenu;

namespace platform::qt {

// Whether Qt runs on a Wayland compositor, where a client cannot place a
// surface at a point of the screen and Qt shows a menu that has no parent
// surface as a toplevel window, which a tiling compositor tiles.
bool onWayland();

// Where, in the coordinates of an anchor that Qt takes to cover `output` and the
// compositor puts at the work area's top-left, a menu of size `menu` opens
// beside the bar: at `menuAt`, chosen beside the point the panel named, or at
// the tray end of a top bar before any point.
QPoint besideBar(const QRect& output, QPoint menuAt, std::optional<QPoint> panelPoint, QSize menu);

// There the menu opens as a pop-up of a clear window of fixed size, the
// output's, which the compositor places itself (mutter at the work area's
// top-left, right under its top bar), once it is on screen. A pop-up can only
// be placed inside its parent, so the anchor is as large as the output and the
// menu goes where the tray wants it within. Qt makes a tool-tip window with a
// parent an xdg_popup without needing a pointer or key press to grab with; a
// popup-type one it would make a toplevel again.
// The anchor asks not to take the focus (WindowDoesNotAcceptFocus), yet
// mutter activates a new toplevel all the same; the keys it then gets, not the
// pop-up, it hands on to the menu, and a press on it closes the menu.
class MenuAnchorWindow final : public QWidget {
public:
    explicit MenuAnchorWindow(QMenu& menu);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMenu& menu_;
};

// Where there is no layer shell to give the anchor a place of the tray's choosing.
class WaylandMenuAnchor final : public MenuAnchor {
public:
    explicit WaylandMenuAnchor(QMenu& menu);

    // The point asked for cannot be had: the menu opens beside where the compositor puts the anchor.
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
