#pragma once

#include <filesystem>
#include <vector>

#include "platform/application.h"

namespace icon {

inline constexpr const char* iconFileName = "tray-shield.png";
inline constexpr const char* sharedResourceFolderName = "Resources";
inline constexpr platform::Size iconSize{18, 18};

// Where to look for the icon file, in order: the product's shared resource
// folder (two levels above the tray's bundle), then the tray's own.
std::vector<std::filesystem::path> iconCandidates(const platform::Bundle& bundle);

}  // namespace icon
