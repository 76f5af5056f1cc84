#include <algorithm>
#include <array>
#include <utility>

#include "app/app_delegate.h"
#include "menu/command_paths.h"
#include "menu/menu_layout.h"

namespace {

using Command = void (AppDelegate::*)();

constexpr std::array<std::pair<std::string_view, Command>, 8> commands{{
    {menu::toggleMaskingAction, &AppDelegate::toggleMasking},
    {"showSettings", &AppDelegate::showSettings},
    {"revealMask", &AppDelegate::revealMask},
    {"obsSetup", &AppDelegate::obsSetup},
    {"startProbe", &AppDelegate::startProbe},
    {"stopProbe", &AppDelegate::stopProbe},
    {"requestRecording", &AppDelegate::requestRecording},
    {"quitAll", &AppDelegate::quitAll},
}};

// What the masking entry read when it was chosen: a chosen entry's command
// runs before anything can rebuild the menu.
bool maskingEntryOffersResume(const platform::StatusItem* statusItem) {
    const auto menu = statusItem ? statusItem->menu() : nullptr;
    if (!menu) return false;
    const auto& items = menu->items();
    const auto entry = std::ranges::find(items, menu::toggleMaskingAction, &platform::MenuItem::action);
    return entry != items.end() && entry->title() == menu::resumeMaskingTitle;
}

}  // namespace

void AppDelegate::perform(std::string_view selector) {
    for (const auto& [name, command] : commands) {
        if (name == selector) return (this->*command)();
    }
}

void AppDelegate::toggleMasking() {
    const bool resumeChosen = maskingEntryOffersResume(statusItem.get());
    // The service's state at the moment of the click decides; when it cannot
    // be read, the entry the user chose does.
    const auto masking = statusBool(service::maskingKey);
    post((masking ? !*masking : resumeChosen) ? menu::resumePath : menu::pausePath);
}

void AppDelegate::showSettings() { post(menu::settingsPath); }
void AppDelegate::revealMask() { post(menu::revealMaskPath); }
void AppDelegate::obsSetup() { post(menu::obsSetupPath); }
void AppDelegate::startProbe() { post(menu::credentialProbePath); }
void AppDelegate::stopProbe() { post(menu::credentialProbeStopPath); }
void AppDelegate::requestRecording() { post(menu::requestRecordingPath); }

void AppDelegate::quitAll() {
    post(menu::quitPath);
    app->mainRunLoop().asyncAfter(menu::quitDelay, [] { app->terminate(); });
}
