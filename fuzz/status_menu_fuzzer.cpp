// The answer bytes of "/tray/status", whatever the service sends, through the
// status snapshot to the nine menu entries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "menu/menu_layout.h"
#include "service/status_snapshot.h"

namespace {

// Aborting makes the fuzzer report the input as a crash, and unlike assert it also works in builds
// with NDEBUG.
void require(bool holds) {
    if (!holds) std::abort();
}

// The rule read straight off the parsed document: only a JSON boolean flips a title.
bool holdsBoolean(const nlohmann::json& document, const char* key, bool value) {
    if (!document.is_object()) return false;
    const auto found = document.find(key);
    return found != document.end() && found->is_boolean() && found->get<bool>() == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto snapshot = service::parseJSONObject(bytes);
    // With exceptions off, malformed text gives a discarded value, which is not an object. The
    // snapshot must therefore be absent for broken JSON as well as for valid arrays, numbers or
    // null.
    const auto document = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    require(snapshot.has_value() == document.is_object());

    // The two flags flip on opposite values. {"masking": false} gives "Resume Masking", while a
    // missing key, null, 0 or "false" leaves "Pause Masking"; the probe title changes only on
    // true.
    const bool resume = holdsBoolean(document, "masking", false);
    const bool probeRuns = holdsBoolean(document, "credential_probe_active", true);
    const std::vector<menu::MenuEntry> expected{
        resume ? menu::MenuEntry{"Resume Masking", "toggleMasking"} : menu::MenuEntry{"Pause Masking", "toggleMasking"},
        {"Settings\u2026", "showSettings"},
        {"Preview Mask (2s)\u2026", "revealMask"},
        {},
        {"Set Up OBS Scenes\u2026", "obsSetup"},
        probeRuns ? menu::MenuEntry{"Stop Credential Probe", "stopProbe"}
                  : menu::MenuEntry{"Run OBS Credential Probe\u2026", "startProbe"},
        {"Request Screen Recording\u2026", "requestRecording"},
        {},
        {"Quit Maskwell", "quitAll"},
    };
    // Compares the whole list, order and separators included; an absent snapshot must give the
    // same entries as an empty object.
    require(menu::menuLayout(snapshot) == expected);
    return 0;
}
