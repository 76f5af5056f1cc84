// The themed icon's own hicolor index: the system's, every folder of it kept, with the sizes the
// item offers that it has no folder for, so that an icon loader reading it finds each size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/qt/sni/icon_theme_index.h"

namespace {

using platform::qt::ThemeDirectory;

TEST(IconThemeIndex, EachSizeGoesWhereALoaderLooksForIt) {
    const struct {
        int pixels;
        std::vector<ThemeDirectory> directories;
    } cases[] = {
        {22, {{"22x22/apps", 22, 1}}},
        // Twice a size panels draw: also where a loader looks at two pixels a point.
        {44, {{"44x44/apps", 44, 1}, {"22x22@2/apps", 22, 2}}},
        {32, {{"32x32/apps", 32, 1}, {"16x16@2/apps", 16, 2}}},
        // No panel draws a 15-point tray icon.
        {30, {{"30x30/apps", 30, 1}}},
        {33, {{"33x33/apps", 33, 1}}},
    };
    for (const auto& [pixels, directories] : cases) {
        SCOPED_TRACE(pixels);
        EXPECT_EQ(platform::qt::themeDirectoriesFor(pixels), directories);
    }
}

const std::string systemIndex =
    "[Icon Theme]\n"
    "Name=Hicolor\n"
    "Directories=16x16/apps,22x22/apps,22x22@2/apps,scalable/apps\n"
    "\n"
    "[16x16/apps]\nSize=16\nType=Threshold\n"
    "\n"
    "[22x22@2/apps]\nSize=22\nScale=2\nType=Threshold\n"
    "\n"
    "[Other Group]\n"
    "Directories=untouched\n";

// The index with these folders put first in its theme's list.
std::string withListing(std::string index, const std::string& first) {
    const std::string key = "Name=Hicolor\nDirectories=";
    return index.insert(index.find(key) + key.size(), first);
}

TEST(IconThemeIndex, KeepsEveryFolderOfTheSystemsAndListsOursFirst) {
    const std::vector<ThemeDirectory> ours = {{"22x22/apps", 22, 1},
                                              {"44x44/apps", 44, 1},
                                              {"22x22@2/apps", 22, 2},
                                              {"33x33/apps", 33, 1}};
    const struct {
        const char* name;
        std::string system;
        std::string index;
    } cases[] = {
        {"the system's index", systemIndex,
         withListing(systemIndex, "44x44/apps,33x33/apps,") +
             "\n[44x44/apps]\nSize=44\nContext=Applications\nType=Fixed\n"
             "\n[33x33/apps]\nSize=33\nContext=Applications\nType=Fixed\n"},
        {"none on the system", "",
         "[Icon Theme]\nName=Hicolor\nHidden=true\n"
         "Directories=22x22/apps,44x44/apps,22x22@2/apps,33x33/apps\n"
         "\n[22x22/apps]\nSize=22\nContext=Applications\nType=Fixed\n"
         "\n[44x44/apps]\nSize=44\nContext=Applications\nType=Fixed\n"
         "\n[22x22@2/apps]\nSize=22\nScale=2\nContext=Applications\nType=Fixed\n"
         "\n[33x33/apps]\nSize=33\nContext=Applications\nType=Fixed\n"},
    };
    for (const auto& [name, system, index] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(platform::qt::themeIndexWith(system, ours), index);
    }
}

}  // namespace
