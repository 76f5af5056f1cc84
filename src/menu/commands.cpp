#include <algorithm>

#include "app/app_delegate.h"
#include "menu/menu_entries.h"

namespace {

// Time the quit command leaves the POST to go out before the tray ends.
constexpr double quitDelay = 0.3;

// What the masking entry read when it was chosen: a chosen entry's command
// runs before anything can rebuild the menu.
bool maskingEntryOffersResume(const platform::StatusItem* statusItem) {
    const auto menu = statusItem ? statusItem->menu() : nullptr;
    if (!menu) return false;
    const auto& items = menu->items();
    const auto entry = std::ranges::find(items, menu::pauseMasking.selector, &platform::MenuItem::action);
    return entry != items.end() && entry->title() == menu::resumeMasking.title;
}

}  // namespace

void AppDelegate::perform(std::string_view selector) {
    const auto entry = std::ranges::find(menu::entries, selector, &menu::Entry::selector);
    if (entry != menu::entries.end()) (this->*entry->command)();
}

void AppDelegate::toggleMasking() {
    const bool resumeChosen = maskingEntryOffersResume(statusItem.get());
    // The service's state at the moment of the click decides; when it cannot
    // be read, the entry the user chose does.
    const auto masking = statusBool(service::maskingKey);
    post((masking ? !*masking : resumeChosen) ? service::resumePath : service::pausePath);
}

void AppDelegate::showSettings() { post(service::settingsPath); }
void AppDelegate::revealMask() { post(service::revealMaskPath); }
void AppDelegate::obsSetup() { post(service::obsSetupPath); }
void AppDelegate::startProbe() { post(service::credentialProbePath); }
void AppDelegate::stopProbe() { post(service::credentialProbeStopPath); }
void AppDelegate::requestRecording() { post(service::requestRecordingPath); }

void AppDelegate::quitAll() {
    post(service::quitPath);
    app->mainRunLoop().asyncAfter(quitDelay, [] { app->terminate(); });
}
