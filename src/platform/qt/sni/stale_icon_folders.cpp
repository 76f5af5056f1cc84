/*
 * Clears away icon folders whose owner no longer holds their lock. removeStaleIconFolders picks
 * candidates by name, opens each one, checks its owner and takes its lock, and only then empties
 * and removes it. Work below the runtime directory goes through open descriptors and names
 * relative to them, so a path that changes meanwhile does not redirect it. An entry that cannot be
 * opened or examined is skipped.
 */
#include "platform/qt/sni/stale_icon_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform::qt {
namespace {

constexpr std::size_t uniqueCharacters = 6;
// An icon folder nests three deep (hicolor/<n>x<n>/apps); a deeper tree is not one the tray made.
constexpr int nestingBound = 3;

bool namesIconFolder(std::string_view name) {
    if (name.size() != iconFolderPrefix.size() + uniqueCharacters || !name.starts_with(iconFolderPrefix)) return false;
    const std::string_view unique = name.substr(iconFolderPrefix.size());
    return std::all_of(unique.begin(), unique.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::vector<std::string> entriesOf(int folder) {
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so the listing gets a copy and `folder` stays
    // open. Both share one read position: a second listing of the same descriptor would start at
    // the end.
    const int listed = dup(folder);
    if (listed < 0) return names;
    DIR* listing = fdopendir(listed);
    if (!listing) {
        close(listed);
        return names;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(listing);
    return names;
}

// Links are removed as names; the folders they point to are never opened.
void empty(int folder, int nestingLeft) {
    for (const std::string& name : entriesOf(folder)) {
        struct stat status {};
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(status.st_mode)) {
            unlinkat(folder, name.c_str(), 0);
            continue;
        }
        // With a bound of 3, files in hicolor/22x22/apps still go, but a directory inside apps
        // stays, and so do its parents, since AT_REMOVEDIR takes only empty ones.
        if (nestingLeft == 0) continue;
        const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0) continue;
        empty(inner, nestingLeft - 1);
        close(inner);
        unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

// The lock lasts until the last copy of this descriptor is closed, so closing the copy in
// entriesOf does not release it.
bool lockIconFolder(int folder) { return flock(folder, LOCK_EX | LOCK_NB) == 0; }

void removeStaleIconFolders(const std::string& runtime) {
    const int parent = open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (parent < 0) return;
    for (const std::string& name : entriesOf(parent)) {
        if (!namesIconFolder(name)) continue;
        const int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) continue;
        struct stat status {};
        // Asks the open descriptor, not the name, so the answer is about the very folder that gets
        // emptied.
        if (fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
            lockIconFolder(folder)) {
            empty(folder, nestingBound);
            // Removed while the lock is held, so that no other tray takes it in between.
            unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        }
        close(folder);
    }
    close(parent);
}

}  // namespace platform::qt
