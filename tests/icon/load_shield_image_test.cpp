#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "icon/shield_drawing.h"
#include "support/png_file.h"
#include "support/tray_fixture.h"

namespace {

namespace fs = std::filesystem;

// What a folder holds under the icon's name.
enum class Holds { nothing, png18, png36, png64, notAnImage };
enum class Shown { sharedFile, ownFile, drawnShield };

// With hasOwnResourcePath false the own file is still written, but the bundle no longer names its
// folder, so the tray must not find it.
struct LookupCase {
    std::string name;
    Holds shared;
    Holds own;
    Shown expected;
    bool hasOwnResourcePath = true;
};

// A product laid out as on disk: <root>/Resources beside <root>/Tray/bin, the
// folder that holds the tray, with the tray's own Resources inside it.
class LoadShieldImage : public support::TrayFixture, public ::testing::WithParamInterface<LookupCase> {
protected:
    // mkdtemp() replaces the X's in place, so it needs a writable string, and the result gives
    // each test a folder of its own. The root must be set before the folder helpers are called,
    // because they build on it.
    LoadShieldImage() {
        std::string pattern = (fs::temp_directory_path() / "maskwell-icon-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directories(sharedFolder());
        fs::create_directories(ownFolder());
        desktop->bundle = {bundleFolder(), ownFolder()};
    }
    ~LoadShieldImage() override { fs::remove_all(root); }

    fs::path bundleFolder() const { return root / "Tray" / "bin"; }
    fs::path sharedFolder() const { return root / "Resources"; }
    fs::path ownFolder() const { return bundleFolder() / "Resources"; }

    // Returns void because the ASSERT macros need that. A failed write marks the test as failed
    // but leaves only this function, not the caller.
    static void put(const fs::path& folder, Holds holds) {
        // One flat colour, the shield's own in bytes (0.35 * 255 is about 89), so the files differ
        // only in side length.
        const auto square = [](int side) {
            return support::pngBytes(side, side, [](int, int) { return support::Rgba{89, 219, 235, 255}; });
        };
        const auto file = folder / "tray-shield.png";
        switch (holds) {
        case Holds::nothing: return;
        case Holds::png18: ASSERT_TRUE(support::writeFile(file, square(18))); return;
        case Holds::png36: ASSERT_TRUE(support::writeFile(file, square(36))); return;
        case Holds::png64: ASSERT_TRUE(support::writeFile(file, square(64))); return;
        case Holds::notAnImage: ASSERT_TRUE(support::writeFile(file, "not an image\n")); return;
        }
    }

    fs::path root;
};

TEST_P(LoadShieldImage, ShowsTheFirstReadableFileElseTheDrawnShield) {
    const auto& c = GetParam();
    put(sharedFolder(), c.shared);
    put(ownFolder(), c.own);
    if (!c.hasOwnResourcePath) desktop->bundle.resourcePath.reset();

    const auto image = tray().loadShieldImage();

    ASSERT_NE(image, nullptr);
    const auto& shown = simImage(image);
    EXPECT_EQ(shown.size(), (platform::Size{18, 18}));
    switch (c.expected) {
    case Shown::sharedFile: EXPECT_EQ(shown.source, (sharedFolder() / "tray-shield.png").string()); break;
    case Shown::ownFile: EXPECT_EQ(shown.source, (ownFolder() / "tray-shield.png").string()); break;
    case Shown::drawnShield: {
        EXPECT_EQ(shown.source, "");
        sim::SimCanvas shield;
        icon::drawShield(shield);
        EXPECT_EQ(shown.drawing, shield.steps);
        break;
    }
    }
}

// A file that exists but is no image counts as missing, so the search goes on to the own folder
// and then to the drawn shield. Resolution plays no part in the choice: a shared file of 36 pixels
// wins over an own one of 64.
INSTANTIATE_TEST_SUITE_P(
    Folders, LoadShieldImage,
    ::testing::Values(LookupCase{"InBothTheSharedOneWins", Holds::png18, Holds::png18, Shown::sharedFile},
                      LookupCase{"OnlyInTheTraysOwn", Holds::nothing, Holds::png18, Shown::ownFile},
                      LookupCase{"OnlyInTheShared", Holds::png18, Holds::nothing, Shown::sharedFile},
                      LookupCase{"InNeither", Holds::nothing, Holds::nothing, Shown::drawnShield},
                      LookupCase{"NoOwnResourcePath", Holds::nothing, Holds::png18, Shown::drawnShield, false},
                      LookupCase{"NoOwnResourcePathButShared", Holds::png18, Holds::png18, Shown::sharedFile, false},
                      LookupCase{"SharedHoldsNoImage", Holds::notAnImage, Holds::png18, Shown::ownFile},
                      LookupCase{"NeitherHoldsAnImage", Holds::notAnImage, Holds::notAnImage, Shown::drawnShield},
                      LookupCase{"SharedAt36Pixels", Holds::png36, Holds::png64, Shown::sharedFile},
                      LookupCase{"OwnAt64Pixels", Holds::nothing, Holds::png64, Shown::ownFile}),
    [](const auto& info) { return info.param.name; });

using EmptyResourcePath = support::TrayFixture;

// An empty path names no folder: it must not be taken as the working directory.
TEST_F(EmptyResourcePath, IsSkipped) {
    std::string pattern = (fs::temp_directory_path() / "maskwell-icon-XXXXXX").string();
    const fs::path workingDirectory = mkdtemp(pattern.data());
    ASSERT_TRUE(support::writeFile(workingDirectory / "tray-shield.png", support::pngBytes(18, 18, [](int, int) {
                                       return support::Rgba{0, 0, 0, 255};
                                   })));
    const auto previous = fs::current_path();
    fs::current_path(workingDirectory);
    desktop->bundle = {workingDirectory / "Tray" / "bin", fs::path()};

    const auto image = tray().loadShieldImage();

    fs::current_path(previous);
    fs::remove_all(workingDirectory);
    EXPECT_EQ(simImage(image).source, "");
    EXPECT_FALSE(simImage(image).drawing.empty());
}

}  // namespace
