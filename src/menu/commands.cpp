#include <algorithm>

#include "app/app_delegate.h"
#include "menu/menu_entries.h"

namespace {

// Time the quit command leaves the POST to go out before the tray ends.
constexpr double quitDelay = 0.3;

// What the tray's menu offers now; a panel that draws the menu itself may
// still show an older title, which is why a choice brings its own.
bool maskingEntryOffersResume(const platform::StatusItem* statusItem) {
    const auto menu = statusItem ? statusItem->menu() : nullptr;
    if (!menu) return false;
    const auto& items = menu->items();
    const auto entry = std::ranges::find(items, menu::pauseMasking.selector, &platform::MenuItem::action);
    return entry != items.end() && entry->title() == menu::resumeMasking.title;
}

}  // namespace

void AppDelegate::perform(const platform::MenuItem& chosen) {
    if (chosen.action() == menu::pauseMasking.selector) {
        toggleMasking(chosen.title() == menu::resumeMasking.title);
        return;
    }
    const auto entry = std::ranges::find(menu::entries, chosen.action(), &menu::Entry::selector);
    if (entry != menu::entries.end()) (this->*entry->command)();
}

void AppDelegate::toggleMasking() { toggleMasking(maskingEntryOffersResume(statusItem.get())); }

void AppDelegate::toggleMasking(bool resumeShown) {
    // The service's state at the moment of the click decides; when it cannot
    // be read, the title the user chose does.
    const auto masking = statusBool(service::maskingKey);
    post((masking ? !*masking : resumeShown) ? service::resumePath : service::pausePath);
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
