#include "app/app_delegate.h"

#include "service/health_probe.h"

std::unique_ptr<platform::Application> app;
std::shared_ptr<AppDelegate> delegate;

AppDelegate::AppDelegate(std::string serviceBase) : service_(serviceBase), healthProbe_(std::move(serviceBase)) {}

void AppDelegate::applicationDidFinishLaunching() {
    app->setActivationPolicy(platform::ActivationPolicy::accessory);

    statusItem = app->systemStatusBar().statusItemWithLength(platform::squareStatusItemLength);
    statusItem->setVisible(true);
    if (auto* button = statusItem->button()) {
        button->setImage(loadShieldImage());
        button->setImagePosition(platform::ImagePosition::imageOnly);
        button->setTitle("");
        button->setToolTip("Maskwell");
    }

    auto menu = app->newMenu();
    menu->setDelegate(weak_from_this());
    statusItem->setMenu(menu);
    rebuild(*menu);

    // Default mode only: a menu the tray shows is neither rebuilt nor closed
    // under the user. A menu a panel draws keeps what it was given while the
    // tick rebuilds behind it (a choice runs what was shown).
    app->mainRunLoop().scheduledTimer(tickInterval, true, [weak = weak_from_this(), menu] {
        if (auto self = weak.lock()) self->pingMain();
        if (auto self = weak.lock()) self->rebuild(*menu);
    });

    installCaptureHook();
}

void AppDelegate::pingMain() {
    // The completion holds nothing but the way into the main queue, which
    // drops it once the run loop is gone: a probe may outlive the application.
    healthProbe_.start([queue = app->mainRunLoop().queue()] { queue->async([] { app->terminate(); }); });
}

std::optional<service::JSONObject> AppDelegate::getJSON(service::ServicePath path, double timeout) {
    return service_.getJSON(path, timeout);
}

std::optional<bool> AppDelegate::statusBool(std::string_view key) { return service_.statusBool(key); }

void AppDelegate::post(service::ServicePath path, const std::optional<service::JSONObject>& body) {
    service_.post(path, body);
}
