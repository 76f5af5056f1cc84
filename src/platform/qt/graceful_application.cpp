#include "platform/qt/graceful_application.h"

#include <QTimer>

#include "platform/qt/x11/x_connection.h"

namespace platform::qt {

GracefulApplication::GracefulApplication(int& argc, char** argv) : QApplication(argc, argv), onX_(onX11()) {}

bool GracefulApplication::notify(QObject* receiver, QEvent* event) {
    if (onX_ && receiver == this && event->type() == QEvent::ApplicationDeactivate && activePopupWidget()) {
        // Further deactivations during the wait are swallowed too, without a second timer.
        if (!holding_) {
            holding_ = true;
            QTimer::singleShot(deactivationGrace, this, [this] { deactivateIfStillInactive(); });
        }
        return true;
    }
    return QApplication::notify(receiver, event);
}

void GracefulApplication::deactivateIfStillInactive() {
    holding_ = false;
    if (applicationState() == Qt::ApplicationActive || !activePopupWidget()) return;
    // Qt closes the open menus on this event.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    // Sent through the base class, as this class's notify() would hold it again.
    QApplication::notify(this, &deactivate);
}

}  // namespace platform::qt
