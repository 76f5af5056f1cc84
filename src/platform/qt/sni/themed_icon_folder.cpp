#include "platform/qt/sni/themed_icon_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <cstdlib>
#include <optional>

#include "platform/qt/sni/icon_theme_index.h"
#include "platform/qt/sni/stale_icon_folders.h"

namespace platform::qt {
namespace {

const std::string themeName = "hicolor";

// A few tries, each a new name, should a starting tray take a new folder for a stale one.
constexpr int makeTries = 3;

// The runtime directory as the user's session made it: the user's own, closed to everyone else, and
// itself a directory, not a link to one.
std::optional<std::string> privateRuntimeDirectory() {
    const char* directory = std::getenv("XDG_RUNTIME_DIR");
    if (!directory || directory[0] != '/') return std::nullopt;
    struct stat status {};
    if (lstat(directory, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return std::nullopt;
    return std::string(directory);
}

std::optional<QByteArray> pngOf(const IconPixmap& pixmap) {
    QImage image(pixmap.width, pixmap.height, QImage::Format_ARGB32);
    // The size check also keeps the loop below inside the bytes: a 16x16 pixmap must carry exactly
    // 1024.
    if (image.isNull() || pixmap.bytes.size() != image.sizeInBytes()) return std::nullopt;
    const auto* in = reinterpret_cast<const quint32*>(pixmap.bytes.constData());
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        // The bytes come in the order A, R, G, B; ARGB32 wants 0xAARRGGBB in the host's order.
        for (int x = 0; x < image.width(); ++x) row[x] = qFromBigEndian(*in++);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
}

// A new folder, locked: absent when none could be made.
std::optional<std::pair<std::string, int>> lockedNewFolder(const std::string& runtime) {
    for (int tries = 0; tries < makeTries; ++tries) {
        std::string path = runtime + "/" + std::string(iconFolderPrefix) + "XXXXXX";
        if (!mkdtemp(path.data())) return std::nullopt;
        const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            rmdir(path.c_str());
            return std::nullopt;
        }
        if (lockIconFolder(folder)) return std::pair(std::move(path), folder);
        // Another tray, starting, took it for a stale one and removes it.
        close(folder);
    }
    return std::nullopt;
}

}  // namespace

void ThemedIconFolder::removeLeftFolders() {
    static const bool swept = [] {
        if (const auto runtime = privateRuntimeDirectory()) removeStaleIconFolders(*runtime);
        return true;
    }();
    (void)swept;
}

std::unique_ptr<ThemedIconFolder> ThemedIconFolder::write(const IconPixmapList& pixmaps) {
    if (pixmaps.isEmpty()) return nullptr;
    const auto runtime = privateRuntimeDirectory();
    if (!runtime) return nullptr;
    removeLeftFolders();
    auto made = lockedNewFolder(*runtime);
    if (!made) return nullptr;
    std::unique_ptr<ThemedIconFolder> written(new ThemedIconFolder(std::move(made->first), made->second));
    if (!written->makeFolder(themeName)) return nullptr;
    std::vector<ThemeDirectory> directories;
    for (const IconPixmap& pixmap : pixmaps) {
        const auto png = pngOf(pixmap);
        if (!png || pixmap.width != pixmap.height) return nullptr;
        for (const ThemeDirectory& directory : themeDirectoriesFor(pixmap.width)) {
            const std::string folder = themeName + "/" + directory.name;
            if (!written->makeFolder(folder.substr(0, folder.rfind('/'))) || !written->makeFolder(folder) ||
                !written->writeFile(folder + "/" + iconName().toStdString() + ".png", *png))
                return nullptr;
            directories.push_back(directory);
        }
    }
    // The system's hicolor index lists no folder for most sizes that panels
    // draw at 1.25, 1.5 and 2 pixels a point: an icon loader that reads ours
    // finds the icon at its own size rather than shrinking a larger one.
    const std::string index = themeIndexWith(systemHicolorIndex(), directories);
    if (!written->writeFile(themeName + "/index.theme", QByteArray::fromStdString(index))) return nullptr;
    return written;
}

ThemedIconFolder::~ThemedIconFolder() {
    for (auto made = made_.rbegin(); made != made_.rend(); ++made)
        unlinkat(folder_, made->first.c_str(), made->second ? AT_REMOVEDIR : 0);
    // Removed before the lock goes with the descriptor: no starting tray takes it meanwhile.
    rmdir(path_.c_str());
    close(folder_);
}

bool ThemedIconFolder::makeFolder(const std::string& relative) {
    if (mkdirat(folder_, relative.c_str(), 0700) != 0) return false;
    made_.emplace_back(relative, true);
    return true;
}

bool ThemedIconFolder::writeFile(const std::string& relative, const QByteArray& bytes) {
    const int file = openat(folder_, relative.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return false;
    // Recorded before the bytes are written, so a partly written file is removed too.
    made_.emplace_back(relative, false);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote <= 0) break;
        done += wrote;
    }
    // close() stands first so that the descriptor is released after a short write as well.
    return close(file) == 0 && done == bytes.size();
}

}  // namespace platform::qt
