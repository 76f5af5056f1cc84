#pragma once

namespace platform::qt {

// Qt ends the process with exit() from inside its event loop when the display
// goes away. exit() would then run the static destructors, which take down a
// QApplication whose display is gone and crash. While one of these lives, such
// an exit ends the process at once, with status 1 as Qt's does.
class EventLoopExit {
public:
    EventLoopExit();
    ~EventLoopExit();
    EventLoopExit(const EventLoopExit&) = delete;
    EventLoopExit& operator=(const EventLoopExit&) = delete;
};

}  // namespace platform::qt
