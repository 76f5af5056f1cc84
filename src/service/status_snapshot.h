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

// Present only when the bytes are a JSON object.
std::optional<JSONObject> parseJSONObject(std::string_view bytes);

// Present only when the key holds a JSON boolean.
std::optional<bool> boolValue(const std::optional<StatusSnapshot>& snapshot, std::string_view key);

}  // namespace service
