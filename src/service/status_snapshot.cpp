#include "service/status_snapshot.h"

namespace service {

std::optional<JSONObject> parseJSONObject(std::string_view bytes) {
    auto parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    // Moved, never copied: a copy recurses, and a hostile answer nests a million deep.
    return std::move(parsed.get_ref<JSONObject&>());
}

std::optional<bool> boolValue(const std::optional<StatusSnapshot>& snapshot, std::string_view key) {
    if (!snapshot) return std::nullopt;
    const auto found = snapshot->find(key);
    if (found == snapshot->end() || !found->second.is_boolean()) return std::nullopt;
    return found->second.get<bool>();
}

}  // namespace service
