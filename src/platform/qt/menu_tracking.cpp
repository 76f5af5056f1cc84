#include "platform/qt/menu_tracking.h"

#include <QMetaObject>
#include <algorithm>

namespace platform::qt {

bool MenuTracking::ownMenuOpen() const {
    return std::any_of(holds_.begin(), holds_.end(), [](const auto& held) { return held.second != Hold::panelDrawn; });
}

void MenuTracking::end(const void* menu, Hold hold) {
    if (holds_.erase({menu, hold}) == 0 || isTracking()) return;
    // Deferred so that what waited runs after the closing menu is gone, not in its hide.
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            if (!isTracking() && onEnded_) onEnded_();
        },
        Qt::QueuedConnection);
}

}  // namespace platform::qt
