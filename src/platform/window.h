#pragma once

#include <optional>

#include "platform/color.h"
#include "platform/geometry.h"

namespace platform {

struct Screen {
    double backingScaleFactor = 1.0;
    Rect frame;  // global coordinates, y upward
    bool operator==(const Screen&) const = default;
};

// The content area of a window, the place a menu can be popped up in.
class View {
public:
    virtual ~View() = default;
};

enum class BackingStore { retained = 0, nonretained = 1, buffered = 2 };
constexpr unsigned borderlessStyleMask = 0;

class Window {
public:
    virtual ~Window() = default;
    // Absent when the window is on no screen (or the platform cannot tell).
    virtual std::optional<Screen> screen() const = 0;
    virtual void setOpaque(bool opaque) = 0;
    virtual void setBackgroundColor(Color color) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Shows the window in front even though the tray is not the active application.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    virtual View& contentView() = 0;
};

}  // namespace platform
