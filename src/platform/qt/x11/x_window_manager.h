#pragma once

#include <QString>
#include <QWindow>

namespace platform::qt {

// The X window manager's name (_NET_WM_NAME of its check window), which under
// XWayland is the compositor's; empty off X or before one runs.
QString windowManagerName();

// Keeps an X window off task bars, pagers and the window lists drawn from them;
// set before the window is mapped, as window managers read it then.
void skipTaskbar(WId window);

}  // namespace platform::qt
