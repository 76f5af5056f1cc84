#pragma once

#include "platform/canvas.h"

namespace icon {

// The tray's own shield, for when the product ships no icon file: a
// translucent shield with an opaque outline, a bar across it and "MW" below.
// Drawn into an 18 x 18 point image.
void drawShield(platform::Canvas& canvas);

}  // namespace icon
