#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/sni/dbus_tray_types.h"

namespace platform::qt {

// The item's pixmaps once more as an icon theme of their own
// (hicolor/<n>x<n>/apps/<name>.png), for panels that load a themed icon at the
// size they draw but shrink a pixmap (xapp's watcher takes the largest one).
// The same pixels as the pixmaps, so whichever a panel reads, it shows the
// same icon. The folder is new and private, made under the user's runtime
// directory and written through its own descriptor, never through a link;
// it is locked while this object lives and goes with it. A tray that is killed
// or loses its display leaves it behind, where only the user can read it; the
// next tray removes it (see stale_icon_folders.h).
class ThemedIconFolder {
public:
    // Absent without a private runtime directory (a link to one counts as none), or when a file cannot be
    // written.
    static std::unique_ptr<ThemedIconFolder> write(const IconPixmapList& pixmaps);
    // Removes the folders that killed trays left, once a process, whether or
    // not this tray ever writes one.
    static void removeLeftFolders();
    ~ThemedIconFolder();
    ThemedIconFolder(const ThemedIconFolder&) = delete;
    ThemedIconFolder& operator=(const ThemedIconFolder&) = delete;

    // For the item's IconThemePath and IconName.
    QString path() const { return QString::fromStdString(path_); }
    static QString iconName() { return QStringLiteral("maskwell-tray-shield"); }

private:
    ThemedIconFolder(std::string path, int folder) : path_(std::move(path)), folder_(folder) {}
    bool makeFolder(const std::string& relative);
    bool writeFile(const std::string& relative, const QByteArray& bytes);

    std::string path_;
    int folder_;
    // Everything made inside, in order, so that it goes in reverse.
    std::vector<std::pair<std::string, bool>> made_;
};

}  // namespace platform::qt
