/*
 * Lets a notification from any process open the tray menu for a limited time, once an environment
 * variable has enabled this at launch. Each accepted signal arms a close timer, picks a pop-up or
 * a click on the icon, and blocks until the menu has closed. One CaptureState, shared by the
 * observer and its timers, limits what a burst can start. Signals and timers run on the main
 * thread, so its plain fields need no lock.
 */
#include "capture/capture_hook.h"

#include "app/app_delegate.h"
#include "capture/hold_time.h"
#include "capture/presentation.h"

namespace {

constexpr const char* captureModeVariable = "MASKWELL_CAPTURE_MODE";
constexpr const char* holdTimeVariable = "MASKWELL_CAPTURE_MENU_SECONDS";
constexpr const char* openMenuNotification = MASKWELL_IDENTIFIER ".capture.openMenu";

// Signals that come while a captured menu is open, or while many close timers
// are still pending, are dropped: a burst of them would otherwise nest a menu
// inside the open one for each, and arm a timer for each.
struct CaptureState {
    bool presenting = false;
    int pendingCloses = 0;
};

using capture::pendingClosesBound;

void closeCaptureMenu(const std::weak_ptr<AppDelegate>& weak, CaptureState& state) {
    // Counted down before the early returns, so a timer that finds no delegate or icon still gives
    // its slot back.
    --state.pendingCloses;
    auto self = weak.lock();
    if (!self || !self->statusItem) return;
    if (auto menu = self->statusItem->menu()) menu->cancelTracking();
}

void popUpAtAnchor(platform::Menu& menu, const platform::Rect& anchor) {
    auto window = app->newWindow(anchor, platform::borderlessStyleMask, platform::BackingStore::buffered, false);
    window->setOpaque(false);
    window->setBackgroundColor(platform::Color::clear());
    window->setIgnoresMouseEvents(true);
    window->orderFrontRegardless();
    menu.popUp(nullptr, {0, 0}, window->contentView());
    // popUp returns only once the menu has closed, so the window hosting it stays up until then.
    window->orderOut();
}

void openCaptureMenu(const std::weak_ptr<AppDelegate>& weak, const std::shared_ptr<CaptureState>& state) {
    auto self = weak.lock();
    if (!self || !self->statusItem) return;
    // Checked before anything is armed or shown: with 16 closes pending, the next signal leaves no
    // trace.
    if (state->presenting || state->pendingCloses >= pendingClosesBound) return;

    // Armed first, in the common modes, so it also closes a menu being tracked.
    ++state->pendingCloses;
    app->mainRunLoop().addTimer(AppDelegate::captureMenuSeconds(), false, platform::RunLoopMode::commonModes,
                                [weak, state] { closeCaptureMenu(weak, *state); });

    auto& item = *self->statusItem;
    auto* button = item.button();
    auto* window = button ? button->window() : nullptr;
    // A missing button, window or screen leaves the scale absent, which rules out the pop-up.
    const auto iconScreen = window ? window->screen() : std::nullopt;

    const capture::PresentationInput input{.hasButton = button != nullptr,
                                           .iconScreenScale = iconScreen ? std::optional(iconScreen->backingScaleFactor)
                                                                         : std::nullopt,
                                           .screens = app->screens(),
                                           .hasMenu = item.menu() != nullptr};

    const auto presentation = capture::decidePresentation(input);
    // Both ways return once the menu has closed.
    state->presenting = true;
    // A pop-up is chosen only when there is a menu and a click only when there is a button, so
    // neither pointer is null in its branch.
    if (const auto* popUp = std::get_if<capture::AnchoredPopUp>(&presentation)) {
        popUpAtAnchor(*item.menu(), popUp->anchor);
    } else if (std::holds_alternative<capture::OrdinaryClick>(presentation)) {
        button->performClick();
    }
    state->presenting = false;
}

}  // namespace

void AppDelegate::installCaptureHook() {
    const auto environment = app->environment();
    const auto mode = environment.find(captureModeVariable);
    // Only the exact text "1" registers the observer; "true" or an unset variable does not.
    if (mode == environment.end() || mode->second != "1") return;
    app->addObserverForName(openMenuNotification, [weak = weak_from_this(), state = std::make_shared<CaptureState>()] {
        openCaptureMenu(weak, state);
    });
}

// Reads the environment on every call: unset gives 6.0, "2.5" gives 2.5.
double AppDelegate::captureMenuSeconds() {
    const auto environment = app->environment();
    const auto value = environment.find(holdTimeVariable);
    if (value == environment.end()) return capture::holdTime(std::nullopt);
    return capture::holdTime(value->second);
}
