#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/application.h"
#include "service/health_probe.h"
#include "service/service_client.h"

// The tray's behaviour: launch, tick and watchdog, the menu and its commands,
// the icon and capture mode. Each folder of src/ defines the methods of its
// own concern.
class AppDelegate final : public platform::ApplicationDelegate,
                          public platform::MenuDelegate,
                          public platform::Target,
                          public std::enable_shared_from_this<AppDelegate> {
public:
    // Seconds from one tick (a health probe and a rebuild) to the next.
    static constexpr double tickInterval = 3.0;

    // Tests run against a service on another address.
    explicit AppDelegate(std::string serviceBase = std::string(service::baseAddress));

    // Launch, tick and watchdog.
    void applicationDidFinishLaunching() override;
    void pingMain();
    std::size_t probesStarted() const { return healthProbe_.started(); }

    // The local service.
    std::optional<service::JSONObject> getJSON(service::ServicePath path, double timeout = 1.0);
    std::optional<bool> statusBool(std::string_view key);
    void post(service::ServicePath path, const std::optional<service::JSONObject>& body = std::nullopt);

    // The menu and its commands.
    void rebuild(platform::Menu& trayMenu);
    platform::MenuItem item(std::string title, std::string action);
    void menuWillOpen(platform::Menu& trayMenu) override;
    void perform(const platform::MenuItem& chosen) override;
    void toggleMasking();
    void showSettings();
    void revealMask();
    void obsSetup();
    void startProbe();
    void stopProbe();
    void requestRecording();
    void quitAll();

    // The status icon.
    std::unique_ptr<platform::Image> loadShieldImage();
    std::unique_ptr<platform::Image> drawFallbackShield();

    // Capture mode.
    void installCaptureHook();
    static double captureMenuSeconds();

    // Absent until launch stores it; never replaced afterwards.
    std::unique_ptr<platform::StatusItem> statusItem;

private:
    // The masking toggle as chosen: the title that was shown decides when
    // the service's state cannot be read.
    void toggleMasking(bool resumeShown);

    service::ServiceClient service_;
    service::HealthProbe healthProbe_;
};

// The application object and the one owning reference to the delegate.
extern std::unique_ptr<platform::Application> app;
extern std::shared_ptr<AppDelegate> delegate;
