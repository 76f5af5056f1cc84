#include "menu/menu_layout.h"

namespace menu {

std::vector<MenuEntry> menuLayout(const std::optional<service::StatusSnapshot>& snapshot) {
    // Only a real boolean flips a title: a missing or odd value keeps the default.
    const bool maskingOff = service::boolValue(snapshot, service::maskingKey) == false;
    const bool probeRunning = service::boolValue(snapshot, service::credentialProbeActiveKey) == true;

    return {
        MenuEntry{std::string(maskingOff ? resumeMaskingTitle : pauseMaskingTitle), std::string(toggleMaskingAction)},
        {"Settings\u2026", "showSettings"},
        {"Preview Mask (2s)\u2026", "revealMask"},
        {},
        {"Set Up OBS Scenes\u2026", "obsSetup"},
        probeRunning ? MenuEntry{"Stop Credential Probe", "stopProbe"}
                     : MenuEntry{"Run OBS Credential Probe\u2026", "startProbe"},
        {"Request Screen Recording\u2026", "requestRecording"},
        {},
        {"Quit Maskwell", "quitAll"},
    };
}

}  // namespace menu
