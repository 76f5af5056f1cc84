#pragma once

namespace platform::qt {

// Whether GNOME Shell shows its Activities overview (org.gnome.Shell's
// OverviewActive); false where no shell answers at once. No menu of a
// Wayland client shows over it, and the window a pop-up needs would be one
// more in the overview and its dash.
bool shellOverviewActive();

}  // namespace platform::qt
