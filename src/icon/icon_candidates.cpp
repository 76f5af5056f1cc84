#include "icon/icon_candidates.h"

namespace icon {

namespace {

// Drops the last component as a file URL does: a trailing separator does not count as one.
std::filesystem::path parentOf(const std::filesystem::path& path) {
    auto trimmed = path;
    if (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
    return trimmed.parent_path();
}

}  // namespace

std::vector<std::filesystem::path> iconCandidates(const platform::Bundle& bundle) {
    std::vector<std::filesystem::path> candidates;
    const auto shared = parentOf(parentOf(bundle.bundlePath)) / sharedResourceFolderName;
    if (!shared.empty()) candidates.push_back(shared / iconFileName);
    if (bundle.resourcePath && !bundle.resourcePath->empty()) candidates.push_back(*bundle.resourcePath / iconFileName);
    return candidates;
}

}  // namespace icon
