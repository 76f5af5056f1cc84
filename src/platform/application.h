#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/geometry.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "platform/run_loop.h"
#include "platform/status_item.h"
#include "platform/window.h"

namespace platform {

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
};

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// Where the running program lies: its bundle and its own resource folder.
struct Bundle {
    std::filesystem::path bundlePath;
    std::optional<std::filesystem::path> resourcePath;
};

using Environment = std::map<std::string, std::string>;

// The desktop the tray runs on. One per process, used on the main thread.
class Application {
public:
    virtual ~Application() = default;

    virtual void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
    // Accessory: no taskbar entry and no windows of its own.
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;
    // The event loop; calls applicationDidFinishLaunching once from inside.
    virtual int run() = 0;
    // Ends the process with status 0.
    virtual void terminate() = 0;

    virtual StatusBar& systemStatusBar() = 0;
    virtual std::shared_ptr<Menu> newMenu() = 0;
    virtual RunLoop& mainRunLoop() = 0;

    virtual std::vector<Screen> screens() const = 0;
    virtual std::unique_ptr<Window> newWindow(Rect contentRect, unsigned styleMask, BackingStore backing,
                                              bool defer) = 0;

    // Absent when the file is missing or holds no image the platform can read.
    virtual std::unique_ptr<Image> imageWithContentsOfFile(const std::filesystem::path& path) = 0;
    // An image whose content is the drawing, kept as such so that it stays
    // sharp at whatever pixel size and scale it is shown.
    virtual std::unique_ptr<Image> imageWithDrawingHandler(Size size, Drawing drawingHandler) = 0;

    virtual Bundle mainBundle() const = 0;
    virtual Environment environment() const = 0;
    // Distributed notifications: the block runs on the main thread for every
    // posting of the name, from any process.
    virtual void addObserverForName(const std::string& name, std::function<void()> block) = 0;
};

}  // namespace platform
