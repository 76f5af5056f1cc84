#pragma once

#include <QPoint>

#include "platform/qt/placement/panel_point.h"

namespace platform::qt {

// What the tray's own menu opens on where a client cannot place a window at a
// point of the screen (Wayland).
class MenuAnchor {
public:
    virtual ~MenuAnchor() = default;
    // Shows the anchor for a menu the tray wants at `menuAt` (global), after
    // the last point a panel named, if any; the menu is to be opened at the
    // returned point.
    virtual QPoint show(QPoint menuAt, const PanelPoint& panelPoint) = 0;
    virtual void hide() = 0;
};

}  // namespace platform::qt
