#include <array>
#include <utility>

#include "app/app_delegate.h"
#include "menu/command_paths.h"

namespace {

using Command = void (AppDelegate::*)();

constexpr std::array<std::pair<std::string_view, Command>, 8> commands{{
    {"toggleMasking", &AppDelegate::toggleMasking},
    {"showSettings", &AppDelegate::showSettings},
    {"revealMask", &AppDelegate::revealMask},
    {"obsSetup", &AppDelegate::obsSetup},
    {"startProbe", &AppDelegate::startProbe},
    {"stopProbe", &AppDelegate::stopProbe},
    {"requestRecording", &AppDelegate::requestRecording},
    {"quitAll", &AppDelegate::quitAll},
}};

}  // namespace

void AppDelegate::perform(std::string_view selector) {
    for (const auto& [name, command] : commands) {
        if (name == selector) return (this->*command)();
    }
}

void AppDelegate::toggleMasking() {
    // Follows the service at the moment of the click, not the title shown.
    post(statusBool(service::maskingKey) == false ? menu::resumePath : menu::pausePath);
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
