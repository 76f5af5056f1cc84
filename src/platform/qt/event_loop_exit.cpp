#include "platform/qt/event_loop_exit.h"

#include <cstdlib>

namespace platform::qt {
namespace {

bool inEventLoop = false;

void endWithoutTeardown() {
    // An exit() from within the loop is Qt's for a lost display, with status 1.
    if (inEventLoop) std::_Exit(EXIT_FAILURE);
}

}  // namespace

EventLoopExit::EventLoopExit() {
    // Registered late, after Qt's own statics: it runs before their destructors.
    static const bool registered = std::atexit(endWithoutTeardown) == 0;
    (void)registered;
    inEventLoop = true;
}

EventLoopExit::~EventLoopExit() { inEventLoop = false; }

}  // namespace platform::qt
