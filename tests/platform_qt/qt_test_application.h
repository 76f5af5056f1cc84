#pragma once

#include <chrono>
#include <functional>

#include "platform/application.h"

// The one Qt application of a test process, made on first use.
platform::Application& testApplication();

// Serves the event loop for the given time, or until the condition holds;
// tells whether it held.
void spinFor(std::chrono::milliseconds duration);
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10));
