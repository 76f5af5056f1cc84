/*
 * Builds the text of a hicolor theme index that adds the tray's own icon folders to those the
 * system index lists. themeDirectoriesFor turns a pixel size into folders, systemHicolorIndex
 * finds and reads the existing index, and themeIndexWith merges the two as plain text. An empty
 * string stands for no index: a missing, empty or oversized file reads as empty, and the merge
 * then starts from a minimal index.
 */
#include "platform/qt/sni/icon_theme_index.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::qt {
namespace {

// Smaller sizes at two pixels a point are no size a panel draws a tray icon at.
constexpr int smallestScaledSize = 16;
// A hicolor index is some 60 KiB; a file far larger than that is none.
constexpr std::streamsize indexBound = 1 << 20;

const std::string themeGroup = "[Icon Theme]";
const std::string directoriesKey = "Directories=";

// Drops empty parts, so `a,,b,` gives `a` and `b`, and a trailing separator adds no nameless
// folder.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Keeps blank lines, unlike split, because themeIndexWith writes back every line it does not
// change.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ",") + part;
    return text;
}

std::string section(const ThemeDirectory& directory) {
    std::string text = "\n[" + directory.name + "]\nSize=" + std::to_string(directory.size) + "\n";
    if (directory.scale != 1) text += "Scale=" + std::to_string(directory.scale) + "\n";
    return text + "Context=Applications\nType=Fixed\n";
}

std::string readBounded(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string text(std::size_t(indexBound) + 1, '\0');
    // Asks for one byte past the bound, so that a file exactly at the bound still differs from a
    // larger one.
    file.read(text.data(), indexBound + 1);
    if (file.gcount() > indexBound) return {};
    text.resize(std::size_t(file.gcount()));
    return text;
}

}  // namespace

// 44 pixels gives 44x44/apps and 22x22@2/apps; 30 gives 30x30/apps alone, since its half, 15, is
// below smallestScaledSize.
std::vector<ThemeDirectory> themeDirectoriesFor(int pixels) {
    const std::string side = std::to_string(pixels);
    std::vector<ThemeDirectory> directories = {{side + "x" + side + "/apps", pixels, 1}};
    if (pixels % 2 == 0 && pixels / 2 >= smallestScaledSize) {
        const std::string half = std::to_string(pixels / 2);
        directories.push_back({half + "x" + half + "@2/apps", pixels / 2, 2});
    }
    return directories;
}

std::string themeIndexWith(const std::string& systemIndex, const std::vector<ThemeDirectory>& directories) {
    std::vector<std::string> lines = linesOf(systemIndex);
    std::vector<std::string> listed;
    // One past the last line stands for no listing found, which covers an empty index too.
    std::size_t listing = lines.size();
    bool inThemeGroup = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Each group header sets the flag anew, so a Directories= key in another group is not
        // taken for the theme's.
        if (line.starts_with('[')) inThemeGroup = line == themeGroup;
        if (inThemeGroup && line.starts_with(directoriesKey)) {
            listing = i;
            listed = split(line.substr(directoriesKey.size()), ',');
        }
    }
    if (listing == lines.size()) {
        // No system index to keep: an index of our own folders alone.
        lines = {themeGroup, "Name=Hicolor", "Hidden=true", directoriesKey};
        listing = lines.size() - 1;
    }
    std::vector<std::string> ours;
    std::string sections;
    for (const ThemeDirectory& directory : directories) {
        const auto known = [&](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), directory.name) != names.end();
        };
        // Looking in `ours` too keeps a directory passed twice from being listed and described
        // twice.
        if (known(listed) || known(ours)) continue;
        ours.push_back(directory.name);
        sections += section(directory);
    }
    // First: where a folder of ours and one of the system's both fit a size, ours is the size itself.
    ours.insert(ours.end(), listed.begin(), listed.end());
    lines[listing] = directoriesKey + joined(ours);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text + sections;
}

std::string systemHicolorIndex() {
    std::vector<std::string> dataFolders;
    // A relative XDG_DATA_HOME counts as unset, and HOME is tried instead.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && home[0] == '/')
        dataFolders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user && user[0] == '/')
        dataFolders.push_back(std::string(user) + "/.local/share");
    const char* systemFolders = std::getenv("XDG_DATA_DIRS");
    for (const std::string& folder :
         split(systemFolders && systemFolders[0] ? systemFolders : "/usr/local/share:/usr/share", ':'))
        dataFolders.push_back(folder);
    // An unusable index does not end the search; the next data folder is tried.
    for (const std::string& folder : dataFolders)
        if (std::string text = readBounded(folder + "/icons/hicolor/index.theme"); !text.empty()) return text;
    return {};
}

}  // namespace platform::qt
