#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace service {

using JSONObject = nlohmann::json::object_t;

// The service's answer to "/tray/status".
using StatusSnapshot = JSONObject;

inline constexpr std::string_view maskingKey = "masking";
inline constexpr std::string_view credentialProbeActiveKey = "credential_probe_active";

// How deep a parsed object holds values, the object itself counting as one:
// the status is a flat object, and a deeper value is left out as it is read.
inline constexpr std::size_t objectDepth = 8;

// Present only when the bytes are a JSON object; its members and elements
// nested deeper than `objectDepth` are left out.
std::optional<JSONObject> parseJSONObject(std::string_view bytes);

// Present only when the key holds a JSON boolean.
std::optional<bool> boolValue(const std::optional<StatusSnapshot>& snapshot, std::string_view key);

}  // namespace service
