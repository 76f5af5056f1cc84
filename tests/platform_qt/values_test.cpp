// The plain conversions of the Qt desktop, with no display needed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/qt/menu_placement.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_run_loop.h"
#include "platform/qt/screen_coordinates.h"
#include "platform/qt/session_bus_observer.h"

namespace {

using platform::Rect;
using platform::qt::flippedVertically;
using platform::qt::toRect;
using platform::qt::virtualDesktopTop;

struct DesktopCase {
    const char* name;
    QList<QRect> screens;  // as Qt places them, y downward
    int top;
    std::vector<Rect> framesYUp;
};

TEST(ScreenFrames, TurnQtGeometriesIntoFramesWithYUpward) {
    const DesktopCase cases[] = {
        {"one screen", {{0, 0, 1280, 800}}, 800, {{{0, 0}, {1280, 800}}}},
        {"side by side, the second shorter",
         {{0, 0, 1920, 1080}, {1920, 0, 1280, 800}},
         1080,
         {{{0, 0}, {1920, 1080}}, {{1920, 280}, {1280, 800}}}},
        {"second below the first",
         {{0, 0, 1920, 1080}, {0, 1080, 1280, 800}},
         1880,
         {{{0, 800}, {1920, 1080}}, {{0, 0}, {1280, 800}}}},
        {"second above the first, at negative y",
         {{0, 0, 1920, 1080}, {100, -600, 800, 600}},
         1080,
         {{{0, 0}, {1920, 1080}}, {{100, 1080}, {800, 600}}}},
        {"offset origin", {{100, 50, 800, 600}}, 650, {{{100, 0}, {800, 600}}}},
    };
    for (const DesktopCase& desktop : cases) {
        SCOPED_TRACE(desktop.name);
        ASSERT_EQ(virtualDesktopTop(desktop.screens), desktop.top);
        for (qsizetype i = 0; i < desktop.screens.size(); ++i) {
            const Rect frame = flippedVertically(toRect(desktop.screens[i]), desktop.top);
            EXPECT_EQ(frame, desktop.framesYUp[size_t(i)]) << "screen " << i;
            EXPECT_EQ(platform::qt::toQRect(flippedVertically(frame, desktop.top)), desktop.screens[i]);
        }
    }
}

TEST(ScreenFrames, NoScreensGiveATopOfZero) { EXPECT_EQ(virtualDesktopTop({}), 0); }

TEST(MenuPlacement, OpensBesideTheAnchorWithoutCoveringIt) {
    const QRect screen(0, 0, 1280, 800);
    const QSize menu(200, 250);
    const struct {
        const char* name;
        QRect anchor;
        QPoint position;
    } cases[] = {
        {"icon in a top panel", {1200, 0, 24, 24}, {1080, 24}},
        {"icon in a bottom panel", {600, 776, 24, 24}, {600, 526}},
        {"icon at the left end", {0, 0, 24, 24}, {0, 24}},
        {"point clicked in the middle", {640, 400, 1, 1}, {640, 401}},
        {"point clicked just where the menu fits below", {10, 549, 1, 1}, {10, 550}},
        {"point clicked just where it does not", {10, 550, 1, 1}, {10, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint position = platform::qt::menuPositionBeside(c.anchor, menu, screen);
        EXPECT_EQ(position, c.position);
        const QRect placed(position, menu);
        EXPECT_TRUE(screen.contains(placed));
        EXPECT_FALSE(placed.intersects(c.anchor));
    }
    EXPECT_EQ(platform::qt::menuPositionBeside({100, 100, 24, 24}, {200, 900}, screen), QPoint(100, 0));
}

TEST(TimerIntervals, RoundUpSoNothingFiresEarly) {
    const struct {
        double seconds;
        long long milliseconds;
    } cases[] = {
        {3.0, 3000}, {0.3, 300},  {1.1, 1100}, {0.0001, 1}, {0, 0}, {-1, 0}, {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), 0},      {1e12, std::numeric_limits<int>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::qt::timerInterval(c.seconds).count(), c.milliseconds) << c.seconds << " s";
}

TEST(NotificationNames, NameTheSignalByItsLastDot) {
    using platform::qt::SignalName;
    const struct {
        const char* name;
        std::optional<SignalName> signal;
    } cases[] = {
        {"org.maskwell.Maskwell.capture.openMenu", SignalName{"org.maskwell.Maskwell.capture", "openMenu"}},
        {"X.capture.openMenu", SignalName{"X.capture", "openMenu"}},
        {"a.b", SignalName{"a", "b"}},
        {"openMenu", std::nullopt},
        {".openMenu", std::nullopt},
        {"X.capture.", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::qt::signalNameOf(c.name), c.signal) << c.name;
}

TEST(MenuTexts, ShowTitlesExactlyWithoutMnemonics) {
    const struct {
        const char* title;
        QString text;
    } cases[] = {
        {"Settings…", QStringLiteral("Settings…")},
        {"Preview Mask (2s)…", QStringLiteral("Preview Mask (2s)…")},
        {"Save & Quit", QStringLiteral("Save && Quit")},
        {"&&", QStringLiteral("&&&&")},
        {"", QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::qt::menuText(c.title), c.text) << c.title;
}

}  // namespace
