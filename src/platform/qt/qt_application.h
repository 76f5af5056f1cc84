#pragma once

#include <memory>

#include "platform/application.h"

namespace platform::qt {

// The desktop on Qt Widgets and the session bus. Creates the one QApplication,
// which argc and argv must outlive; everything the application makes must be
// gone before it is.
std::unique_ptr<Application> makeApplication(int& argc, char** argv);

}  // namespace platform::qt
