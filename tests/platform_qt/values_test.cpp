// The plain conversions of the Qt desktop, with no display needed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/qt/distributed_notification_observer.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_run_loop.h"

namespace {

// Seconds become whole milliseconds by rounding up: 0.0001 s is a tenth of a millisecond and gives
// 1, while 0.3 and 1.1, inexact as doubles, must still give 300 and 1100. Negative values and NaN
// give 0; 1e12 s would be 1e15 ms, beyond an int, and is held to the int maximum.
TEST(TimerIntervals, RoundUpSoNothingFiresEarly) {
    const struct {
        double seconds;
        long long milliseconds;
    } cases[] = {
        {3.0, 3000},
        {0.3, 300},
        {1.1, 1100},
        {0.0001, 1},
        {0, 0},
        {-1, 0},
        {std::nan(""), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {1e12, std::numeric_limits<int>::max()},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::qt::timerInterval(c.seconds).count(), c.milliseconds) << c.seconds << " s";
}

// The split falls at the last dot, so earlier dots stay in the first part. With no dot, or nothing
// on one side of it, the result is nullopt rather than a half-empty pair.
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

// Qt takes a single & in a menu text for a mnemonic mark and shows && as one &, so each & of a
// title is doubled: two become four.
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
