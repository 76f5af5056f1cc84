// The application's services on a real X server and session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/qt/qt_image.h"
#include "platform/qt/qt_window.h"
#include "qt_test_application.h"

using namespace std::chrono_literals;

namespace {

// The window test below relies on this height of 800 when it turns y around.
TEST(Screens, AreXvfbsOneScreenWithYUpward) {
    const std::vector<platform::Screen> screens = testApplication().screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].backingScaleFactor, 1.0);
    EXPECT_EQ(screens[0].frame, (platform::Rect{{0, 0}, {1280, 800}}));
}

TEST(Windows, StandWhereTheirFrameWithYUpwardSays) {
    auto window = testApplication().newWindow({{960, 740}, {10, 10}}, platform::borderlessStyleMask,
                                              platform::BackingStore::buffered, false);
    window->setOpaque(false);
    window->setBackgroundColor(platform::Color::clear());
    window->setIgnoresMouseEvents(true);
    window->orderFrontRegardless();
    auto& widget = dynamic_cast<platform::qt::QtWindow&>(*window).widget();
    // Showing a window goes through the X server, so events have to be processed before its state
    // can be checked.
    ASSERT_TRUE(spinUntil([&] { return widget.isVisible(); }));

    // The frame's y counts up from the bottom and Qt's down from the top: 800 - 740 - 10 = 50.
    EXPECT_EQ(widget.geometry(), QRect(960, 50, 10, 10));
    EXPECT_TRUE(widget.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(widget.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Ordering the window to the front must not take the focus from the window in use.
    EXPECT_FALSE(widget.isActiveWindow());
    ASSERT_TRUE(window->screen().has_value());
    EXPECT_EQ(window->screen()->frame, testApplication().screens()[0].frame);

    window->orderOut();
    EXPECT_FALSE(widget.isVisible());
}

TEST(Bundle, IsTheExecutablesFolderWithItsResources) {
    // Comes first because applicationDirPath needs an existing QCoreApplication.
    const platform::Bundle bundle = testApplication().mainBundle();
    const std::filesystem::path folder = QCoreApplication::applicationDirPath().toStdString();
    EXPECT_EQ(bundle.bundlePath, folder);
    EXPECT_EQ(bundle.resourcePath, folder / "Resources");
}

TEST(Environment, IsTheProcessEnvironmentByteForByte) {
    testApplication();
    ::setenv("MASKWELL_TEST_VALUE", " 3 =x\xE2\x80\xA6", 1);
    ::setenv("MASKWELL_TEST_EMPTY", "", 1);
    // Read after the variables are set, with the application already created, so a copy of the
    // environment kept from its start would fail here.
    const platform::Environment environment = testApplication().environment();
    EXPECT_EQ(environment.at("MASKWELL_TEST_VALUE"), " 3 =x\xE2\x80\xA6");
    // An empty value has to be present, unlike the absent name below; at() throws if the key is
    // missing.
    EXPECT_EQ(environment.at("MASKWELL_TEST_EMPTY"), "");
    EXPECT_EQ(environment.count("MASKWELL_TEST_ABSENT"), 0u);
}

TEST(Images, LoadFromFilesQtCanRead) {
    testApplication();
    QTemporaryDir folder;
    const QString png = folder.filePath("shield.png");
    // Width and height differ so that a swap of the two would show.
    QImage drawn(36, 18, QImage::Format_ARGB32);
    drawn.fill(Qt::red);
    ASSERT_TRUE(drawn.save(png));
    QFile garbage(folder.filePath("garbage.png"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not an image");
    // Closing flushes the bytes, so the loader meets a file with content that is no image, not an
    // empty one.
    garbage.close();

    const auto loaded = testApplication().imageWithContentsOfFile(png.toStdString());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), (platform::Size{36, 18}));
    // A missing file, an unreadable format and a folder each give a null image.
    EXPECT_FALSE(testApplication().imageWithContentsOfFile(folder.filePath("absent.png").toStdString()));
    EXPECT_FALSE(testApplication().imageWithContentsOfFile(garbage.fileName().toStdString()));
    EXPECT_FALSE(testApplication().imageWithContentsOfFile(folder.path().toStdString()));
}

TEST(MainQueue, RunsBlocksFromOtherThreadsOnTheMainThread) {
    platform::RunLoop& loop = testApplication().mainRunLoop();
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> ranOnMain{0}, ran{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            loop.async([&] {
                ++ran;
                if (std::this_thread::get_id() == mainThread) ++ranOnMain;
            });
    });
    // While the main thread waits here it runs no blocks, so all hundred must survive in the queue
    // until spinUntil processes them, after the thread that posted them has ended.
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return ran == 100; }));
    EXPECT_EQ(ranOnMain, 100);
}

TEST(MainQueue, RunsDelayedBlocksNoEarlierThanTheirDelay) {
    platform::RunLoop& loop = testApplication().mainRunLoop();
    for (const double delay : {0.0, 0.01, 0.05, 0.3}) {
        // Taken before the block is scheduled, so the time measured includes the full delay. There
        // is no upper bound, as a busy machine may run the block late.
        const auto scheduled = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::duration> waited;
        loop.asyncAfter(delay, [&] { waited = std::chrono::steady_clock::now() - scheduled; });
        ASSERT_TRUE(spinUntil([&] { return waited.has_value(); })) << delay;
        EXPECT_GE(*waited, std::chrono::duration<double>(delay)) << delay;
    }
}

// A posting from another process, as `dbus-send --session --type=signal PATH NAME` makes it.
void post(const QString& path, const QString& name) {
    // A failed assertion leaves this function but not the test that called it; there the wait for
    // the expected count then fails.
    ASSERT_EQ(QProcess::execute("dbus-send", {"--session", "--type=signal", path, name}), 0);
}

TEST(Notifications, ReachTheObserverOnTheMainThreadFromAnySenderAndPath) {
    platform::Application& app = testApplication();
    const auto mainThread = std::this_thread::get_id();
    int received = 0, onMain = 0;
    // dbus-send splits a name at its last dot into interface and member, so closeMenu below
    // differs in the member and the Other name in the interface.
    app.addObserverForName("org.maskwell.Test.capture.openMenu", [&] {
        ++received;
        if (std::this_thread::get_id() == mainThread) ++onMain;
    });

    const struct {
        const char* path;
        const char* name;
        int counted;
    } postings[] = {
        {"/", "org.maskwell.Test.capture.openMenu", 1},  {"/some/object", "org.maskwell.Test.capture.openMenu", 1},
        {"/", "org.maskwell.Test.capture.closeMenu", 0}, {"/", "org.maskwell.Other.capture.openMenu", 0},
        {"/", "org.maskwell.Test.openMenu", 0},
    };
    // Runs up as 2, 4, 5, 6, 7: each round adds its closing posting, and the first two rounds add
    // their own as well.
    int expected = 0;
    for (const auto& posting : postings) {
        post(posting.path, posting.name);
        expected += posting.counted;
        // A closing posting that does count proves the ones before it have been delivered or dropped.
        post("/", "org.maskwell.Test.capture.openMenu");
        ++expected;
        ASSERT_TRUE(spinUntil([&] { return received >= expected; })) << posting.path << " " << posting.name;
        // Leaves time for a surplus delivery, which the wait above would let pass because it stops
        // at the expected count.
        spinFor(20ms);
        EXPECT_EQ(received, expected) << posting.path << " " << posting.name;
    }
    EXPECT_EQ(onMain, received);
}

}  // namespace
