#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "support/menu_titles.h"
#include "support/scripted_service.h"
#include "support/simulated_desktop.h"

namespace support {

inline constexpr auto networkLimit = std::chrono::seconds(5);

// The tray's delegate on the simulated desktop, talking to a scripted service.
class TrayFixture : public ::testing::Test {
protected:
    TrayFixture() {
        auto simulated = std::make_unique<sim::Desktop>();
        desktop = simulated.get();
        app = std::move(simulated);
    }
    // Torn down as the tray's entry does, with probes maybe still in flight.
    ~TrayFixture() override {
        delegate.reset();
        app.reset();
    }

    // Runs the entry's steps and the launch on the simulated desktop.
    void launch() {
        delegate = std::make_shared<AppDelegate>(service.base());
        app->setDelegate(delegate);
        app->setActivationPolicy(platform::ActivationPolicy::accessory);
        app->run();
    }

    // The delegate without a launch, for its operations that need none (the icon's).
    AppDelegate& tray() {
        if (!delegate) delegate = std::make_shared<AppDelegate>(service.base());
        return *delegate;
    }

    static sim::SimImage& simImage(const std::unique_ptr<platform::Image>& image) {
        return dynamic_cast<sim::SimImage&>(*image);
    }

    sim::SimMenu& menu() { return *desktop->statusItem()->simMenu(); }
    sim::SimRunLoop& runLoop() { return desktop->runLoop; }

    std::size_t requestsTo(std::string_view target) const {
        std::size_t count = 0;
        for (const auto& request : service.requests()) count += request.target == target;
        return count;
    }

    // Waits for the watchdog's hand-over to the main queue.
    bool terminates(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        return runLoop().runUntil([&] { return desktop->terminateCalls > 0; }, limit);
    }

    ScriptedService service;
    sim::Desktop* desktop = nullptr;
};

// A test name from any text: letters and digits kept, the rest as "_".
inline std::string testName(std::string_view text) {
    std::string name;
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace support
