/*
 * Keeps one application for the whole test process and runs its event loop from within a test,
 * since replies, timers and signals arrive only while events are processed.
 */
#include "qt_test_application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include "app/app_delegate.h"
#include "platform/qt/qt_application.h"

platform::Application& testApplication() {
    // Qt keeps references to these for the application's whole life, hence static.
    static int argc = 1;
    static char name[] = "platform_qt_test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<platform::Application> application =
        platform::qt::makeApplication(argc, argv, AppDelegate::tickInterval);
    return *application;
}

void spinFor(std::chrono::milliseconds duration) {
    spinUntil([] { return false; }, duration);
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit, Qt::PreciseTimer);
    // The condition is tested before the deadline, so it gets one look even with a zero limit.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
