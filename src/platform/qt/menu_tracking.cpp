#include "platform/qt/menu_tracking.h"

#include <QMetaObject>

namespace platform::qt {

void MenuTracking::end(const void* menu) {
    if (own_.erase(menu) + panel_.erase(menu) == 0 || isTracking()) return;
    // Deferred so that what waited runs after the closing menu is gone, not in its hide.
    QMetaObject::invokeMethod(
        &context_,
        [this] {
            if (!isTracking() && onEnded_) onEnded_();
        },
        Qt::QueuedConnection);
}

}  // namespace platform::qt
