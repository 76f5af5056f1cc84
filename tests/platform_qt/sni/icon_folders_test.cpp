// The icon folders in the user's runtime directory: none through a link, and
// the ones killed trays left removed by the next, never a running tray's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/qt/sni/stale_icon_folders.h"
#include "platform/qt/sni/themed_icon_folder.h"

namespace {

namespace fs = std::filesystem;

// A private folder of the test's own, gone with it.
class PrivateFolder {
public:
    // mkdtemp replaces the six X's in place, so it needs a writable string, and makes the folder
    // with access for its owner only. A fatal assertion cannot be used in a constructor, hence
    // EXPECT.
    PrivateFolder() {
        std::string path = (fs::temp_directory_path() / "maskwell-icon-folders-XXXXXX").string();
        EXPECT_NE(mkdtemp(path.data()), nullptr);
        path_ = path;
    }
    // remove_all deletes links themselves and does not follow them, so a link left in one test
    // folder cannot empty another.
    ~PrivateFolder() { fs::remove_all(path_); }
    // A copy would delete the same folder a second time, possibly while the first is still in use.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The temporary stream closes at the end of the statement, so the file is on disk when this
// returns.
void writeFile(const fs::path& path) { std::ofstream(path) << "kept"; }

// A folder as a tray writes it, with a link out of it to what must stay.
void fillAsATray(const fs::path& folder, const fs::path& outside) {
    fs::create_directories(folder / "hicolor/22x22/apps");
    writeFile(folder / "hicolor/22x22/apps/maskwell-tray-shield.png");
    // Links at two depths, one to a folder and one to a file: a removal that followed either would
    // take something from outside.
    fs::create_symlink(outside, folder / "hicolor/22x22/apps/link-to-a-folder");
    fs::create_symlink(outside / "file", folder / "hicolor/link-to-a-file");
}

// Sets a variable for the length of a scope. The environment belongs to the whole process, so the
// old state has to be back before another test reads it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    // Empty means the variable was not set at all, which is restored by unsetting it and not by an
    // empty value.
    std::optional<std::string> old_;
};

// The smallest picture needed to have a folder written: 2 by 2 pixels of four bytes each, 16 in
// all.
platform::qt::IconPixmapList onePixmap() { return {{2, 2, QByteArray(2 * 2 * 4, char(0xff))}}; }

// A folder goes only if it has the prefix and exactly six letters or digits, is a real folder of
// this user's, and is locked by nobody. Each row that stays breaks one of these: no suffix, seven
// characters, a dot among six, and so on.
TEST(StaleIconFolders, GoWhenNoTrayHoldsThemAndNothingElseGoes) {
    PrivateFolder runtime, outside;
    writeFile(outside.path() / "file");
    const fs::path& dir = runtime.path();

    struct Case {
        const char* name;
        bool removed;
    };
    const Case cases[] = {
        {"maskwell-tray-Ab12Cd", true},   // a killed tray's
        {"maskwell-tray-HELD01", false},  // a running tray's: locked
        {"maskwell-tray-OTHER1", false},  // another user's
        {"maskwell-tray-LINK01", false},  // a link to a folder
        {"maskwell-tray-FILE01", false},  // a file
        {"maskwell-tray-", false},       {"maskwell-tray-ABCDEFG", false},
        {"maskwell-tray-AB.DEF", false}, {"maskwell-other", false},
    };
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        // The end of the name decides what is made, so renaming a row changes its setup.
        if (std::string_view(c.name).ends_with("LINK01")) {
            fs::create_symlink(outside.path(), path);
        } else if (std::string_view(c.name).ends_with("FILE01")) {
            writeFile(path);
        } else {
            fs::create_directory(path);
            fillAsATray(path, outside.path());
        }
    }
    const fs::path other = dir / "maskwell-tray-OTHER1";
    // Another user's folder can be made only as root.
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(other.c_str(), 65534, 65534), 0);
    }
    // The lock is held through this descriptor, which therefore stays open until the first removal
    // has been checked.
    const int held = open((dir / "maskwell-tray-HELD01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(platform::qt::lockIconFolder(held));

    platform::qt::removeStaleIconFolders(dir.string());

    for (const Case& c : cases) {
        // Without root the folder still belongs to the user running the test and is rightly
        // removed, so the row proves nothing then.
        if (std::string_view(c.name).ends_with("OTHER1") && geteuid() != 0) continue;
        // symlink_status looks at the link itself. Following it would report on the target instead
        // of on the entry in the directory.
        EXPECT_EQ(!fs::exists(fs::symlink_status(dir / c.name)), c.removed) << c.name;
    }
    // The folder's own existence is not enough: a removal that noticed the lock late could have
    // emptied it already.
    EXPECT_TRUE(fs::exists(dir / "maskwell-tray-HELD01/hicolor/22x22/apps/maskwell-tray-shield.png"));
    EXPECT_TRUE(fs::exists(outside.path() / "file")) << "removed through a link";
    // Closing the descriptor gives up the lock, as a tray's end would, and the same folder must
    // then go in the second run.
    close(held);
    platform::qt::removeStaleIconFolders(dir.string());
    EXPECT_FALSE(fs::exists(dir / "maskwell-tray-HELD01")) << "kept once its tray had gone";
}

TEST(StaleIconFolders, ANewFolderIsLockedWhileItLives) {
    PrivateFolder runtime;
    ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
    const ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.path().string());
    auto written = platform::qt::ThemedIconFolder::write(onePixmap());
    ASSERT_TRUE(written);
    // Copied out first, because the path is still needed after reset has destroyed the object.
    const std::string path = written->path().toStdString();
    // Runs in the same process that holds the folder, so the lock has to count against its own
    // holder's process too.
    platform::qt::removeStaleIconFolders(runtime.path().string());
    EXPECT_TRUE(fs::exists(path)) << "a living tray's folder was removed";
    written.reset();
    EXPECT_FALSE(fs::exists(path));
}

// Judged by the link itself, as Qt does: a link to a private folder is written nothing.
TEST(ThemedIconFolder, ARuntimeDirectoryThatIsALinkGetsNothing) {
    PrivateFolder holder;
    const fs::path target = holder.path() / "target";
    fs::create_directory(target);
    ASSERT_EQ(chmod(target.c_str(), 0700), 0);
    // Both folders are private, so that only the link can be the reason for the refusal below.
    ASSERT_EQ(chmod(holder.path().c_str(), 0700), 0);
    const fs::path link = holder.path() / "link";
    fs::create_directory_symlink(target, link);
    {
        // In a block of its own, so that the variable is restored before the link is tried. The
        // folder written here is a temporary and is gone after the statement, which leaves the
        // target empty for the last check.
        const ScopedEnvironment environment("XDG_RUNTIME_DIR", target.string());
        EXPECT_TRUE(platform::qt::ThemedIconFolder::write(onePixmap())) << "the folder itself is written";
    }
    const ScopedEnvironment environment("XDG_RUNTIME_DIR", link.string());
    EXPECT_FALSE(platform::qt::ThemedIconFolder::write(onePixmap()));
    // Looks behind the link: a refusal that came after something had been written would show here.
    EXPECT_TRUE(fs::is_empty(target));
}

}  // namespace
