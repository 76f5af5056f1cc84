/*
 * Simulates a desktop in memory: windows, menus, the status item and timers log what is done to
 * them to one shared Desktop, which must outlive them. Time is a number in SimRunLoop that moves
 * on as fireDue runs timers in order of due time, called from advance or from a menu's tracking
 * loop. While a menu is open, timers in default mode wait. Blocks given to async pass through a
 * locked queue, but timers and the clock take no lock and belong to the thread that runs the loop.
 */
#include "support/simulated_desktop.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace sim {

namespace {

std::string number(double value) {
    // to_string gives six decimals, so 1.5 arrives as 1.500000 and is cut back to 1.5. For 20 the
    // cut stops at the point, which protects the zero of 20 itself, and then the point goes too.
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// Enum values and booleans in the event log by name, as a failing test prints them.
std::string name(platform::ActivationPolicy policy) {
    switch (policy) {
    case platform::ActivationPolicy::regular: return "regular";
    case platform::ActivationPolicy::accessory: return "accessory";
    case platform::ActivationPolicy::prohibited: return "prohibited";
    }
    return "unknown";
}

std::string name(platform::ImagePosition position) {
    switch (position) {
    case platform::ImagePosition::noImage: return "noImage";
    case platform::ImagePosition::imageOnly: return "imageOnly";
    }
    return "unknown";
}

std::string name(platform::BackingStore backing) {
    switch (backing) {
    case platform::BackingStore::retained: return "retained";
    case platform::BackingStore::nonretained: return "nonretained";
    case platform::BackingStore::buffered: return "buffered";
    }
    return "unknown";
}

std::string name(bool value) { return value ? "true" : "false"; }

// A PNG file's pixel size from its header, the one thing tests need of a file.
std::optional<platform::Size> pngSize(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Bytes 0 to 7 are the PNG signature, 8 to 11 a chunk length, 12 to 15 the chunk type, 16 to
    // 19 the width and 20 to 23 the height. A shorter file fails the read and gives no size.
    std::string head(24, '\0');
    if (!file.read(head.data(), static_cast<std::streamsize>(head.size()))) return std::nullopt;
    if (head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || head.compare(12, 4, "IHDR") != 0) return std::nullopt;
    // The most significant byte comes first: 00 00 01 2C gives 256 + 44 = 300. The casts keep a
    // byte above 127 from turning negative where char is signed.
    auto be32 = [&](std::size_t at) {
        return double((static_cast<unsigned char>(head[at]) << 24) | (static_cast<unsigned char>(head[at + 1]) << 16) |
                      (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]));
    };
    return platform::Size{be32(16), be32(20)};
}

// Ends a tracking loop that nothing would ever close.
constexpr double trackingLimit = 3600;

}  // namespace

// Window

void SimWindow::setOpaque(bool opaque) { desktop_.log("window setOpaque " + name(opaque)); }
void SimWindow::setBackgroundColor(platform::Color color) {
    desktop_.log(color == platform::Color::clear() ? "window setBackgroundColor clear" : "window setBackgroundColor");
}
void SimWindow::setIgnoresMouseEvents(bool ignores) { desktop_.log("window setIgnoresMouseEvents " + name(ignores)); }
void SimWindow::orderFrontRegardless() {
    onScreen = true;
    desktop_.log("window orderFrontRegardless");
}
void SimWindow::orderOut() {
    onScreen = false;
    desktop_.log("window orderOut");
}
SimWindow::~SimWindow() {
    // newWindow stored this address without owning the window, so it has to leave the list before
    // the window is gone.
    std::erase(desktop_.windows, this);
    desktop_.log("window released");
}

// Menu

void SimMenu::open() {
    notifyWillOpen();
    open_ = true;
    desktop_.openMenu = this;
    desktop_.log("menu opened");
}

void SimMenu::close() {
    if (!open_) return;
    open_ = false;
    if (desktop_.openMenu == this) desktop_.openMenu = nullptr;
    desktop_.log("menu closed");
}

bool SimMenu::choose(const std::string& title) {
    for (const auto& entry : items()) {
        if (!entry.isSeparator() && entry.title() == title) {
            // A copy: the command may rebuild the menu the entry came from.
            const auto chosen = entry;  // NOLINT(performance-unnecessary-copy-initialization)
            // Closing comes first, so a menu that the command opens is not closed again by this
            // call.
            close();
            chosen.invoke();
            return true;
        }
    }
    return false;
}

std::vector<std::string> SimMenu::titles() const {
    std::vector<std::string> titles;
    for (const auto& entry : items()) titles.push_back(entry.isSeparator() ? "-" : entry.title());
    return titles;
}

// Blocks until the menu closes, moving simulated time from one due timer to the next. With a user
// close after 5 seconds and a timer due after 2, the first pass stops at 2 and the second at 5. If
// the timer's block closes the menu, the loop ends with the clock still at 2.
void SimMenu::track() {
    open();
    const double start = desktop_.runLoop.now();
    const auto userClose = desktop_.userClosesMenuAfter;
    while (open_) {
        double next = start + trackingLimit;
        if (userClose) next = std::min(next, start + *userClose);
        if (auto timer = desktop_.runLoop.nextDue(next)) next = std::min(next, timer->fireAt);
        desktop_.runLoop.fireDue(next);
        if (open_ && desktop_.runLoop.now() >= start + userClose.value_or(trackingLimit)) close();
        if (open_ && desktop_.runLoop.now() >= start + trackingLimit) close();
    }
}

bool SimMenu::popUp(const platform::MenuItem*, platform::Point location, platform::View& view) {
    desktop_.log("menu popUp");
    popUpLocation = location;
    popUpView = &view;
    track();
    return false;
}

void SimMenu::cancelTracking() {
    // Logged before close, which clears open_ and would hide which case it was.
    desktop_.log(open_ ? "menu cancelTracking (open)" : "menu cancelTracking (closed)");
    close();
}

// Status item and button

void SimButton::setImage(std::unique_ptr<platform::Image> newImage) {
    image = std::move(newImage);
    desktop_.log("button setImage");
}
void SimButton::setImagePosition(platform::ImagePosition position) {
    imagePosition = position;
    desktop_.log("button setImagePosition " + name(position));
}
void SimButton::setTitle(std::string newTitle) {
    title = std::move(newTitle);
    desktop_.log("button setTitle '" + title + "'");
}
void SimButton::setToolTip(std::string newToolTip) {
    toolTip = std::move(newToolTip);
    desktop_.log("button setToolTip " + toolTip);
}
void SimButton::performClick() {
    desktop_.log("button performClick");
    if (auto* menu = desktop_.statusItem() ? desktop_.statusItem()->simMenu() : nullptr) menu->track();
}

SimStatusItem::SimStatusItem(Desktop& desktop, bool withButton)
    : desktop_(desktop), button_(withButton ? std::make_unique<SimButton>(desktop) : nullptr) {}

void SimStatusItem::setVisible(bool isVisible) {
    visible = isVisible;
    desktop_.log("item setVisible " + name(isVisible));
}

void SimStatusItem::setMenu(std::shared_ptr<platform::Menu> menu) {
    menu_ = std::move(menu);
    desktop_.log("item setMenu");
}

std::unique_ptr<platform::StatusItem> SimStatusBar::statusItemWithLength(double length) {
    auto item = std::make_unique<SimStatusItem>(desktop_, desktop_.statusItemsHaveButtons);
    item->length = length;
    desktop_.lastStatusItem = item.get();
    desktop_.log("statusItemWithLength " + number(length));
    return item;
}

// Run loop

void SimRunLoop::addTimer(double interval, bool repeats, platform::RunLoopMode mode, std::function<void()> block) {
    auto timer = std::make_shared<Timer>();
    timer->fireAt = now_ + interval;
    timer->interval = interval;
    timer->repeats = repeats;
    timer->mode = mode;
    timer->block = std::move(block);
    timers_.push_back(timer);
    desktop_.log("addTimer " + number(interval) + (repeats ? " repeats" : " once") +
                 (mode == platform::RunLoopMode::commonModes ? " common" : " default"));
}

// Other threads may call this: the lock guards the queue, and the notification wakes runUntil.
void SimRunLoop::async(std::function<void()> block) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(block));
    }
    queueChanged_.notify_all();
}

void SimRunLoop::asyncAfter(double seconds, std::function<void()> block) {
    auto timer = std::make_shared<Timer>();
    timer->fireAt = now_ + seconds;
    timer->mode = platform::RunLoopMode::commonModes;
    timer->block = std::move(block);
    timers_.push_back(timer);
    desktop_.log("asyncAfter " + number(seconds));
}

bool SimRunLoop::tracking() const { return desktop_.openMenu != nullptr; }

// Gives the earliest timer due up to and including until, or null. On equal due times the one
// added first wins, because only a strictly earlier one replaces it.
std::shared_ptr<SimRunLoop::Timer> SimRunLoop::nextDue(double until) const {
    std::shared_ptr<Timer> next;
    for (const auto& timer : timers_) {
        if (timer->done || timer->fireAt > until) continue;
        if (timer->mode == platform::RunLoopMode::defaultMode && tracking()) continue;
        if (!next || timer->fireAt < next->fireAt) next = timer;
    }
    return next;
}

void SimRunLoop::fireDue(double until) {
    for (;;) {
        // Queued blocks go first, since they may add timers that are already due and that the
        // search below must find.
        drainQueue();
        auto timer = nextDue(until);
        if (!timer) break;
        // A timer held back by a menu can be due in the past, and the clock must not go back for
        // it.
        now_ = std::max(now_, timer->fireAt);
        ++timer->fired;
        if (timer->repeats) {
            // A timer that missed firings while a menu was open fires once, then keeps its schedule.
            while (timer->fireAt <= now_) timer->fireAt += timer->interval;
        } else {
            timer->done = true;
        }
        // The timer is already marked done or moved on, so a block that opens a menu and so gets
        // back into fireDue does not run the same firing again.
        auto block = timer->block;
        block();
    }
    now_ = std::max(now_, until);
    drainQueue();
}

void SimRunLoop::advance(double seconds) { fireDue(now_ + seconds); }

void SimRunLoop::drainQueue() {
    for (;;) {
        std::function<void()> block;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) return;
            block = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so a block can call async itself; what it adds runs in this same
        // drain.
        block();
    }
}

// Waits in real time for queued work and fires no timers itself. The condition is checked after a
// drain, so a change that another thread makes without calling async may go unnoticed until the
// deadline.
bool SimRunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        drainQueue();
        if (done()) return true;
        std::unique_lock lock(queueMutex_);
        if (!queueChanged_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
            lock.unlock();
            drainQueue();
            return done();
        }
    }
}

// Application

Desktop::Desktop() : runLoop(*this), statusBar_(*this) {}

// Held weakly: someone else must keep the delegate alive until run, or the launch callback is
// skipped.
void Desktop::setDelegate(std::weak_ptr<platform::ApplicationDelegate> delegate) {
    appDelegate = std::move(delegate);
    log("setDelegate");
}

bool Desktop::setActivationPolicy(platform::ActivationPolicy policy) {
    log("setActivationPolicy " + name(policy));
    return true;
}

// Returns right after the launch callback instead of looping, so simulated time has to be moved on
// through runLoop.
int Desktop::run() {
    log("run");
    if (auto delegate = appDelegate.lock()) delegate->applicationDidFinishLaunching();
    return 0;
}

void Desktop::terminate() {
    ++terminateCalls;
    log("terminate");
}

std::shared_ptr<platform::Menu> Desktop::newMenu() {
    log("newMenu");
    return std::make_shared<SimMenu>(*this);
}

std::unique_ptr<platform::Window> Desktop::newWindow(platform::Rect contentRect, unsigned styleMask,
                                                     platform::BackingStore backing, bool defer) {
    log("newWindow " + number(contentRect.origin.x) + "," + number(contentRect.origin.y) + " " +
        number(contentRect.size.width) + "x" + number(contentRect.size.height) + " style " + std::to_string(styleMask) +
        " backing " + name(backing) + " defer " + name(defer));
    auto window = std::make_unique<SimWindow>(*this, contentRect);
    windows.push_back(window.get());
    return window;
}

std::unique_ptr<platform::Image> Desktop::imageWithContentsOfFile(const std::filesystem::path& path) {
    auto size = pngSize(path);
    if (!size) return nullptr;
    return std::make_unique<SimImage>(*size, path.string());
}

std::unique_ptr<platform::Image> Desktop::imageWithDrawingHandler(platform::Size size,
                                                                  platform::Drawing drawingHandler) {
    auto image = std::make_unique<SimImage>(size);
    // The handler runs once, during this call. The canvas ends with the call, so the handler must
    // not keep a path made from it.
    SimCanvas canvas;
    drawingHandler(canvas);
    image->drawing = std::move(canvas.steps);
    return image;
}

void Desktop::addObserverForName(const std::string& name, std::function<void()> block) {
    observers[name].push_back(std::move(block));
    log("addObserver " + name);
}

void Desktop::postNotification(const std::string& name) {
    auto found = observers.find(name);
    if (found == observers.end()) return;
    // A copy, because a block may add an observer for the same name and make the vector move its
    // elements. The new observer is first called on the next post.
    auto blocks = found->second;
    for (auto& block : blocks) block();
}

}  // namespace sim
