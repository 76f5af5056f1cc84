#pragma once

#include <memory>

#include "platform/application.h"

namespace platform::qt {

// The desktop on Qt Widgets and the session bus. Creates the one QApplication,
// which argc and argv must outlive; everything the application makes must be
// gone before it is. A panel's opening of a menu holds default-mode timers
// back for one tick (seconds) of the program's at most.
std::unique_ptr<Application> makeApplication(int& argc, char** argv, double tick);

}  // namespace platform::qt
