#pragma once

#include <QRect>
#include <optional>
#include <vector>

#include "platform/qt/x11/panel_struts.h"

namespace platform::qt {

// The end where trays sit of the first panel strip on a screen, the screens
// in order, that screen's work area being the screen less the strip: the
// strip's own end (right of a horizontal strip, bottom of a vertical one),
// which is the screen's corner for a panel as long as the screen. Absent
// when no strip lies on any screen.
std::optional<QRect> stripCornerAnchor(const std::vector<QRect>& screens, const std::vector<PanelStrip>& strips);

// The same on the live desktop: the struts of the X display's windows, in Qt's
// coordinates. Absent off X11 and where no window reserves space.
std::optional<QRect> liveStripCornerAnchor();

}  // namespace platform::qt
