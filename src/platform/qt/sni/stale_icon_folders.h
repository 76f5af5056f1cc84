#pragma once

#include <string>
#include <string_view>

namespace platform::qt {

// Every icon folder is the runtime directory's "maskwell-tray-" and six
// characters of mkdtemp's. A running tray holds each of its folders with an
// exclusive flock on the folder itself, for as long as the folder lives.
inline constexpr std::string_view iconFolderPrefix = "maskwell-tray-";

// Takes the lock of the folder open as `folder` without waiting; false when
// another holds it.
bool lockIconFolder(int folder);

// Removes the icon folders in `runtime` that trays killed before they could
// remove them left: each a directory of this user, not a link, whose lock
// this call takes. Nothing is followed through a link, and nothing else goes.
void removeStaleIconFolders(const std::string& runtime);

}  // namespace platform::qt
