#pragma once

#include <QPoint>
#include <optional>

#include "platform/qt/placement/panel_point.h"

namespace platform::qt {

// What the tray's own menu opens on where a client cannot place a window at a
// point of the screen (Wayland).
class MenuAnchor {
public:
    virtual ~MenuAnchor() = default;
    // Shows the anchor for a menu the tray wants at `menuAt` (global), after
    // the last point a panel named, if any (judged afresh where the anchor
    // learns more of the desktop); the menu is to be opened at the returned
    // point. Absent where no menu can show now: nothing is shown.
    virtual std::optional<QPoint> show(QPoint menuAt, PanelPoint& panelPoint) = 0;
    virtual void hide() = 0;
};

}  // namespace platform::qt
