#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "support/sim_canvas.h"

// A desktop for tests: a run loop with modes and a clock the test advances,
// a menu whose opening can be held, screens and status items as chosen, and a
// log of every call the tray makes.
namespace sim {

class Desktop;

struct SimImage : platform::Image {
    explicit SimImage(platform::Size size, std::string source = {}) : size_(size), source(std::move(source)) {}
    platform::Size size() const override { return size_; }
    void setSize(platform::Size size) override { size_ = size; }
    bool isTemplate() const override { return template_; }
    void setTemplate(bool isTemplate) override { template_ = isTemplate; }

    platform::Size size_;
    bool template_ = false;
    std::string source;               // the file it came from, empty when made in code
    std::vector<CanvasStep> drawing;  // what its drawing handler did, in order
};

struct SimView : platform::View {};

class SimWindow : public platform::Window {
public:
    SimWindow(Desktop& desktop, platform::Rect frame) : desktop_(desktop), frame(frame) {}
    std::optional<platform::Screen> screen() const override { return screen_; }
    void setOpaque(bool opaque) override;
    void setBackgroundColor(platform::Color color) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void orderFrontRegardless() override;
    void orderOut() override;
    platform::View& contentView() override { return view_; }
    ~SimWindow() override;

    std::optional<platform::Screen> screen_;
    bool onScreen = false;

private:
    Desktop& desktop_;
    SimView view_;

public:
    platform::Rect frame;
};

class SimMenu : public platform::Menu {
public:
    explicit SimMenu(Desktop& desktop) : desktop_(desktop) {}

    // Opens the menu as a click does; it stays open until closed.
    void open();
    // The user dismisses the menu, or chooses an entry by title.
    void close();
    bool choose(const std::string& title);
    bool isOpen() const { return open_; }
    std::vector<std::string> titles() const;  // separators as "-"

    bool popUp(const platform::MenuItem* positioningItem, platform::Point location, platform::View& view) override;
    void cancelTracking() override;

    // Where the last pop-up went.
    std::optional<platform::Point> popUpLocation;
    const platform::View* popUpView = nullptr;

private:
    friend class SimButton;
    // Opens and tracks until closed, as a modal pop-up does.
    void track();

    Desktop& desktop_;
    bool open_ = false;
};

class SimButton : public platform::StatusButton {
public:
    explicit SimButton(Desktop& desktop) : desktop_(desktop) {}
    void setImage(std::unique_ptr<platform::Image> image) override;
    void setImagePosition(platform::ImagePosition position) override;
    void setTitle(std::string title) override;
    void setToolTip(std::string toolTip) override;
    void performClick() override;
    platform::Window* window() override { return window_.get(); }

    std::unique_ptr<platform::Image> image;
    platform::ImagePosition imagePosition = platform::ImagePosition::noImage;
    std::string title = "untitled";
    std::string toolTip;
    std::unique_ptr<SimWindow> window_;

private:
    Desktop& desktop_;
};

class SimStatusItem : public platform::StatusItem {
public:
    SimStatusItem(Desktop& desktop, bool withButton);
    void setVisible(bool visible) override;
    void setMenu(std::shared_ptr<platform::Menu> menu) override;
    std::shared_ptr<platform::Menu> menu() const override { return menu_; }
    platform::StatusButton* button() override { return button_.get(); }

    SimMenu* simMenu() const { return static_cast<SimMenu*>(menu_.get()); }
    SimButton* simButton() const { return button_.get(); }

    bool visible = false;
    double length = 0;

private:
    Desktop& desktop_;
    std::shared_ptr<platform::Menu> menu_;
    std::unique_ptr<SimButton> button_;
};

class SimRunLoop : public platform::RunLoop {
public:
    explicit SimRunLoop(Desktop& desktop) : desktop_(desktop) {}
    ~SimRunLoop() override { closeQueue(); }
    void addTimer(double interval, bool repeats, platform::RunLoopMode mode, std::function<void()> block) override;
    void async(std::function<void()> block) override;
    void asyncAfter(double seconds, std::function<void()> block) override;

    struct Timer {
        double fireAt = 0;
        double interval = 0;
        bool repeats = false;
        platform::RunLoopMode mode = platform::RunLoopMode::defaultMode;
        std::function<void()> block;
        int fired = 0;
        bool done = false;
    };

    // Moves the clock, firing what falls due in order and serving the queue.
    void advance(double seconds);
    // Serves the main queue, waiting in real time for work posted from other
    // threads until the predicate holds or the limit passes.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Runs whatever is queued now.
    void drainQueue();

    double now() const { return now_; }
    const std::vector<std::shared_ptr<Timer>>& timers() const { return timers_; }

private:
    friend class SimMenu;
    // Fires what is due up to the time, in order; default-mode timers wait
    // while a menu is tracked.
    void fireDue(double until);
    std::shared_ptr<Timer> nextDue(double until) const;
    bool tracking() const;

    Desktop& desktop_;
    double now_ = 0;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<std::function<void()>> queue_;
};

class SimStatusBar : public platform::StatusBar {
public:
    explicit SimStatusBar(Desktop& desktop) : desktop_(desktop) {}
    std::unique_ptr<platform::StatusItem> statusItemWithLength(double length) override;

private:
    Desktop& desktop_;
};

class Desktop : public platform::Application {
public:
    Desktop();

    void setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) override;
    bool setActivationPolicy(platform::ActivationPolicy policy) override;
    int run() override;
    void terminate() override;
    platform::StatusBar& systemStatusBar() override { return statusBar_; }
    std::shared_ptr<platform::Menu> newMenu() override;
    platform::RunLoop& mainRunLoop() override { return runLoop; }
    std::vector<platform::Screen> screens() const override { return screenList; }
    std::unique_ptr<platform::Window> newWindow(platform::Rect contentRect, unsigned styleMask,
                                                platform::BackingStore backing, bool defer) override;
    std::unique_ptr<platform::Image> imageWithContentsOfFile(const std::filesystem::path& path) override;
    std::unique_ptr<platform::Image> imageWithDrawingHandler(platform::Size size,
                                                             platform::Drawing drawingHandler) override;
    platform::Bundle mainBundle() const override { return bundle; }
    platform::Environment environment() const override { return env; }
    void addObserverForName(const std::string& name, std::function<void()> block) override;

    // Posts a distributed notification to every observer of the name.
    void postNotification(const std::string& name);

    // The status item the tray made, once it made one.
    SimStatusItem* statusItem() const { return lastStatusItem; }

    void log(std::string event) { events.push_back(std::move(event)); }

    // What the test sets up.
    bool statusItemsHaveButtons = true;
    std::vector<platform::Screen> screenList;
    platform::Bundle bundle;
    platform::Environment env;
    // Closes a pop-up or clicked menu after this long, as a user would; absent
    // keeps it open until something cancels it.
    std::optional<double> userClosesMenuAfter;

    // What the tray did.
    std::vector<std::string> events;
    std::weak_ptr<platform::ApplicationDelegate> appDelegate;
    int terminateCalls = 0;
    std::map<std::string, std::vector<std::function<void()>>> observers;
    std::vector<SimWindow*> windows;
    SimStatusItem* lastStatusItem = nullptr;
    SimMenu* openMenu = nullptr;
    SimRunLoop runLoop;

private:
    SimStatusBar statusBar_;
};

}  // namespace sim
