#pragma once

#include <string>
#include <vector>

namespace platform::qt {

// One folder of an icon theme: its path under the theme ("22x22@2/apps"),
// the size it is for in points and the pixels a point.
struct ThemeDirectory {
    std::string name;
    int size = 0;
    int scale = 1;
    bool operator==(const ThemeDirectory&) const = default;
};

// Where an icon of that many pixels goes: <n>x<n>/apps, and where n is even
// and half of it a size panels draw at, <n/2>x<n/2>@2/apps too.
std::vector<ThemeDirectory> themeDirectoriesFor(int pixels);

// The hicolor index.theme for a folder that holds these directories: the
// system's, every one of its directories kept, with those of ours that it
// lacks listed first, each for its own size alone. Icon loaders that read
// this index rather than the system's find the icon at every size it is
// offered at; every other hicolor folder is read as the system's index tells.
std::string themeIndexWith(const std::string& systemIndex, const std::vector<ThemeDirectory>& directories);

// The text of the hicolor index.theme that icon loaders read first (the
// user's data folder, then XDG_DATA_DIRS); empty where there is none.
std::string systemHicolorIndex();

}  // namespace platform::qt
