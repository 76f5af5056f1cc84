#pragma once

#include <QMetaObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/qt/wayland/menu_anchor.h"

class QKeyEvent;
class QMouseEvent;
class QMenu;

namespace platform::qt {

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
    MenuAnchorWindow(QMenu& menu, Qt::WindowFlags flags);

    // Shows the anchor over `area` and returns once it is on screen; the menu,
    // made its transient child, closes when the anchor loses the focus it had.
    void showAt(const QRect& area);
    void hideAnchor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMenu& menu_;
    // Set once the anchor had the focus: losing it then means a click elsewhere.
    bool wasActive_ = false;
    QMetaObject::Connection focus_;
};

// Where there is no layer shell to give the anchor a place of the tray's choosing.
class WaylandMenuAnchor final : public MenuAnchor {
public:
    explicit WaylandMenuAnchor(QMenu& menu);

    // The point asked for cannot be had: the menu opens beside where the compositor puts the anchor.
    // Nothing opens while GNOME Shell shows its overview.
    std::optional<QPoint> show(QPoint menuAt, PanelPoint& panelPoint) override;
    void hide() override;

private:
    QMenu& menu_;
    MenuAnchorWindow window_;
};

// Under XWayland an X pop-up menu opens where the tray asks and grabs the pointer and
// keys, but the compositor hands XWayland keys only while one of its windows
// has the focus, and tells it of no click on a Wayland surface: the menu took
// no keys and stayed open on a click elsewhere. So a clear window of the tray's
// takes the focus and lies under the menu across the work area, off the task
// bar, where the compositor is one of those. A click on a Wayland surface that
// takes no focus (a panel) still goes unseen.
class XWaylandMenuAnchor final : public MenuAnchor {
public:
    explicit XWaylandMenuAnchor(QMenu& menu);

    std::optional<QPoint> show(QPoint menuAt, PanelPoint& panelPoint) override;
    void hide() override;

private:
    MenuAnchorWindow window_;
    std::optional<bool> needed_;
};

// Whether the named X window manager of a Wayland session gives an X pop-up
// the keys only while a window of its client has the focus.
bool withholdsKeysFromXPopUps(const QString& windowManager);

}  // namespace platform::qt
