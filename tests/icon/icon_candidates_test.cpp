/*
 * Checks which icon paths are derived from a bundle's folders, and in which order. Only paths are
 * computed and compared, so the folders need not exist.
 */
#include "icon/icon_candidates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// An absent and an empty resourcePath are distinct inputs, yet both must leave the shared folder
// as the only candidate.
struct CandidatesCase {
    std::string name;
    std::string bundlePath;
    std::optional<std::string> resourcePath;
    std::vector<std::string> expected;
};

class IconCandidates : public ::testing::TestWithParam<CandidatesCase> {};

TEST_P(IconCandidates, SharedFolderFirstThenTheTraysOwn) {
    const auto& c = GetParam();
    platform::Bundle bundle{c.bundlePath, {}};
    // Set only when the case has one, so that std::nullopt stays absent instead of becoming an
    // empty path.
    if (c.resourcePath) bundle.resourcePath = *c.resourcePath;
    std::vector<std::string> candidates;
    // Compared as strings, which is stricter than comparing paths: a doubled separator would show.
    for (const auto& path : icon::iconCandidates(bundle)) candidates.push_back(path.string());
    EXPECT_EQ(candidates, c.expected);
}

// The shared folder is Resources two levels above the bundle: /opt/Maskwell/Tray/bin leads to
// /opt/Maskwell. From /bin the first step reaches / and the second stays there, giving /Resources.
INSTANTIATE_TEST_SUITE_P(
    Bundles, IconCandidates,
    ::testing::Values(
        CandidatesCase{"BothFolders",
                       "/opt/Maskwell/Tray/bin",
                       "/opt/Maskwell/Tray/bin/Resources",
                       {"/opt/Maskwell/Resources/tray-shield.png", "/opt/Maskwell/Tray/bin/Resources/tray-shield.png"}},
        // A trailing separator names the same folder, as for a file URL.
        CandidatesCase{"TrailingSeparators",
                       "/opt/Maskwell/Tray/bin/",
                       "/opt/Maskwell/Tray/bin/Resources/",
                       {"/opt/Maskwell/Resources/tray-shield.png", "/opt/Maskwell/Tray/bin/Resources/tray-shield.png"}},
        CandidatesCase{
            "NoOwnResourcePath", "/opt/Maskwell/Tray/bin", std::nullopt, {"/opt/Maskwell/Resources/tray-shield.png"}},
        CandidatesCase{
            "EmptyOwnResourcePath", "/opt/Maskwell/Tray/bin", "", {"/opt/Maskwell/Resources/tray-shield.png"}},
        // Going up stops at the root.
        CandidatesCase{"BundleNextToTheRoot",
                       "/bin",
                       "/bin/Resources",
                       {"/Resources/tray-shield.png", "/bin/Resources/tray-shield.png"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
