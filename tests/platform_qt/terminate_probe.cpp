// Opens the menu one way or another and terminates while it is open; the
// process must end with status 0. Ends with 3 if the menu was not open then,
// with 4 if the launch was announced more than once.
#include <QSystemTrayIcon>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/app_delegate.h"
#include "platform/application.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_status_item.h"

namespace {

class Probe final : public platform::ApplicationDelegate,
                    public platform::MenuDelegate,
                    public std::enable_shared_from_this<Probe> {
public:
    // Keeps a reference, so the application must outlive the probe.
    Probe(platform::Application& app, std::string mode) : app_(app), mode_(std::move(mode)) {}

    void applicationDidFinishLaunching() override {
        // Leaves at once, without unwinding or static destructors, so that no later shutdown step
        // can replace the status.
        if (++launches != 1) std::_Exit(4);
        item_ = app_.systemStatusBar().statusItemWithLength(platform::squareStatusItemLength);
        item_->setVisible(true);
        menu_ = app_.newMenu();
        // Works only because main creates the probe through make_shared; without a shared owner
        // this would be an empty pointer.
        menu_->setDelegate(weak_from_this());
        item_->setMenu(menu_);
        app_.mainRunLoop().asyncAfter(0.1, [this] { open(); });
    }

    // Runs as the menu is about to open, so termination is only scheduled here, 0.3 seconds ahead,
    // to find the menu already on screen.
    void menuWillOpen(platform::Menu& menu) override {
        menu.removeAllItems();
        menu.addItem(platform::MenuItem("Quit Maskwell", "quitAll", ""));
        if (mode_ == "fromAnotherThread") {
            std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // The thread only waits; the menu and the application are touched on the main
                // thread, through its queue.
                app_.mainRunLoop().async([this] { terminateIfOpen(); });
            }).detach();
            return;
        }
        // In the common modes the timer can also fire while the open menu holds back those of the
        // default mode.
        app_.mainRunLoop().addTimer(0.3, false, platform::RunLoopMode::commonModes, [this] { terminateIfOpen(); });
    }

private:
    void open() {
        if (mode_ == "popUp") {
            auto anchor = app_.newWindow({{900, 700}, {10, 10}}, platform::borderlessStyleMask,
                                         platform::BackingStore::buffered, false);
            anchor->orderFrontRegardless();
            menu_->popUp(nullptr, {0, 0}, anchor->contentView());
            anchor->orderOut();
        } else if (mode_ == "click") {
            // Emits the tray icon's own signal, as a left click would, so no panel has to deliver
            // one.
            emit dynamic_cast<platform::qt::QtStatusItem&>(*item_).trayIcon().activated(QSystemTrayIcon::Trigger);
        } else {
            // Any other mode ends here, including performClick and fromAnotherThread, which
            // differs only in where the termination comes from.
            item_->button()->performClick();
        }
    }

    void terminateIfOpen() {
        // Checked first, so that status 0 cannot come from a run in which the menu never opened.
        if (!dynamic_cast<platform::qt::QtMenu&>(*menu_).qmenu().isVisible()) std::_Exit(3);
        app_.terminate();
    }

    platform::Application& app_;
    std::string mode_;
    int launches = 0;
    std::unique_ptr<platform::StatusItem> item_;
    std::shared_ptr<platform::Menu> menu_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string mode = argv[1];
    auto app = platform::qt::makeApplication(argc, argv, AppDelegate::tickInterval);
    auto probe = std::make_shared<Probe>(*app, mode);
    // Set before run, so that the launch callback finds its delegate.
    app->setDelegate(probe);
    app->setActivationPolicy(platform::ActivationPolicy::accessory);
    const int status = app->run();
    // Gives up main's hold on the probe while the application it refers to still exists.
    probe.reset();
    return status;
}
