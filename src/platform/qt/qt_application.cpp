/*
 * Sets up the one Qt application of a tray program and hands out the Qt versions of its menus,
 * windows, images and timers. makeApplication builds it, run() queues the delegate's launch
 * callback and enters the event loop, and terminate(), called directly or by the termination
 * signal handler, ends that loop. The menus and the run loop share one MenuTracking, through which
 * an open menu holds default-mode timers back.
 */
#include "platform/qt/qt_application.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <unistd.h>

#include <chrono>

#include <vector>

#include "platform/qt/distributed_notification_observer.h"
#include "platform/qt/event_loop_exit.h"
#include "platform/qt/graceful_application.h"
#include "platform/qt/menu_tracking.h"
#include "platform/qt/placement/screen_coordinates.h"
#include "platform/qt/qt_image.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/qt/qt_status_item.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/termination_signals.h"
#include "platform/qt/wayland/layer_shell_anchor.h"

namespace platform::qt {
namespace {

// Goes through the byte encoding Qt itself uses for file names, so the result names the same file
// on disk.
std::filesystem::path pathOf(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

class QtApplication final : public Application {
public:
    // argc stays a reference all the way down because QApplication keeps it and may take its own
    // options out of it.
    QtApplication(int& argc, char** argv, std::chrono::milliseconds panelHoldBound)
        : application_(argc, argv),
          terminationSignals_([this] { terminate(); }),
          runLoop_(tracking_, panelShownBound),
          panelHoldBound_(panelHoldBound) {
        QCoreApplication::setApplicationName(QStringLiteral("Maskwell"));
        // The app id a Wayland desktop names the tray's windows by, and the installed desktop entry's name.
        QGuiApplication::setDesktopFileName(QStringLiteral("maskwell-tray"));
        // The program lives in the tray: without this, closing its last window would end the event
        // loop.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override { delegate_ = std::move(delegate); }

    // Qt has no taskbar entry for a program without windows; there is nothing
    // to switch, so the policy is ignored.
    bool setActivationPolicy(ActivationPolicy) override { return true; }

    int run() override {
        // Qt forgets an exit() made before exec(), so the flag carries an early terminate() over
        // to here.
        if (terminating_) return 0;
        if (!launched_) {
            launched_ = true;
            // Queued, so the delegate is called from inside the running loop and a terminate()
            // from its callback takes effect. launched_ keeps a second run() from announcing the
            // launch again.
            QMetaObject::invokeMethod(
                &application_,
                [this] {
                    if (auto delegate = delegate_.lock()) delegate->applicationDidFinishLaunching();
                },
                Qt::QueuedConnection);
        }
        const EventLoopExit guard;
        return QApplication::exec();
    }

    void terminate() override {
        terminating_ = true;
        // Ends the nested loops of open menus as well as the main one.
        QCoreApplication::exit(0);
    }

    StatusBar& systemStatusBar() override { return statusBar_; }
    std::shared_ptr<Menu> newMenu() override {
        return std::make_shared<QtMenu>(tracking_, panelShownBound, panelHoldBound_);
    }
    RunLoop& mainRunLoop() override { return runLoop_; }

    std::vector<Screen> screens() const override { return currentScreens(); }

    // Every window is a borderless, buffered one, made at once: the style
    // mask, the backing store and the defer flag are ignored.
    std::unique_ptr<Window> newWindow(Rect contentRect, unsigned, BackingStore, bool) override {
        return std::make_unique<QtWindow>(contentRect);
    }

    std::unique_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path) override {
        return QtImage::fromFile(path);
    }

    std::unique_ptr<Image> imageWithDrawingHandler(Size size, Drawing drawingHandler) override {
        // The application's ratio is the highest among the screens, so the pixels suffice for the
        // densest one.
        return QtImage::drawn(size, std::move(drawingHandler), application_.devicePixelRatio());
    }

    Bundle mainBundle() const override {
        const QString directory = QCoreApplication::applicationDirPath();
        return {pathOf(directory), pathOf(QDir(directory).filePath(QStringLiteral("Resources")))};
    }

    Environment environment() const override {
        Environment variables;
        // The array ends with a null entry, and environ itself can be null once the environment
        // has been cleared.
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string text(*entry);
            // Splits at the first '=', since a value may hold more of them: "A=b=c" gives the name
            // "A" and the value "b=c".
            const auto equals = text.find('=');
            if (equals == std::string::npos) continue;
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
        return variables;
    }

    void addObserverForName(const std::string& name, std::function<void()> block) override {
        // Without an observer nothing is kept and the caller is not told; the block then simply
        // goes unused.
        if (auto observer = DistributedNotificationObserver::observe(name, std::move(block)))
            observers_.push_back(std::move(observer));
    }

private:
    // Declared first, so it is built before the Qt objects below and destroyed after them. In the
    // same way tracking_ precedes runLoop_, which keeps a reference to it.
    GracefulApplication application_;
    TerminationSignals terminationSignals_;
    MenuTracking tracking_;
    QtRunLoop runLoop_;
    std::chrono::milliseconds panelHoldBound_;
    QtStatusBar statusBar_;
    std::vector<std::unique_ptr<DistributedNotificationObserver>> observers_;
    std::weak_ptr<ApplicationDelegate> delegate_;
    bool launched_ = false;
    bool terminating_ = false;
};

}  // namespace

std::unique_ptr<Application> makeApplication(int& argc, char** argv, double tick) {
    // Must stay ahead of the constructor below, which creates the QApplication. The tick becomes
    // whole milliseconds, rounded up: 0.0625 seconds gives 63.
    leaveShellRolesOfBypassingWindows();
    return std::make_unique<QtApplication>(argc, argv, timerInterval(tick));
}

}  // namespace platform::qt
