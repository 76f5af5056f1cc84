#include "menu/menu_layout.h"

#include "menu/menu_entries.h"

namespace menu {

namespace {

MenuEntry row(const Entry& entry) { return {std::string(entry.title), std::string(entry.selector)}; }

}  // namespace

std::vector<MenuEntry> menuLayout(const std::optional<service::StatusSnapshot>& snapshot) {
    // Only a real boolean flips a title: a missing or odd value keeps the default.
    const bool maskingOff = service::boolValue(snapshot, service::maskingKey) == false;
    const bool probeRunning = service::boolValue(snapshot, service::credentialProbeActiveKey) == true;

    return {
        row(maskingOff ? resumeMasking : pauseMasking),
        row(settings),
        row(previewMask),
        {},
        row(obsSetup),
        row(probeRunning ? stopProbe : startProbe),
        row(requestRecording),
        {},
        row(quit),
    };
}

}  // namespace menu
