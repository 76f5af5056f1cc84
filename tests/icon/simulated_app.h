/*
 * Gives each test a fresh simulated desktop behind the global `app`, plus a tray delegate of its
 * own, and clears `app` when the test ends.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/app_delegate.h"
#include "support/simulated_desktop.h"

// The icon's operations on the simulated desktop; they need no service.
class SimulatedApp : public ::testing::Test {
protected:
    SimulatedApp() {
        auto simulated = std::make_unique<sim::Desktop>();
        // Taken before the move, which leaves `simulated` null; from then on `app` owns the
        // desktop.
        desktop = simulated.get();
        app = std::move(simulated);
        tray = std::make_shared<AppDelegate>();
    }
    ~SimulatedApp() override { app.reset(); }

    static sim::SimImage& simImage(const std::unique_ptr<platform::Image>& image) {
        return dynamic_cast<sim::SimImage&>(*image);
    }

    sim::Desktop* desktop = nullptr;
    std::shared_ptr<AppDelegate> tray;
};
