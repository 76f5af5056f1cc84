// terminate ends the process with status 0, also from inside an open menu.
#include <gtest/gtest.h>

#include <QProcess>

#include "qt_test_application.h"

namespace {

TEST(Terminate, EndsTheProcessWithStatusZeroWhileTheMenuIsOpen) {
    testApplication();
    // How the menu was opened, and whence terminate came: a timer of the common modes or the main queue.
    for (const char* mode : {"performClick", "popUp", "click", "fromAnotherThread"}) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(TERMINATE_PROBE, {mode});
        ASSERT_TRUE(probe.waitForStarted()) << mode;
        // Not a promise of the tray's, only a guard against a probe that never ends.
        const bool finished = probe.waitForFinished(20000);
        if (!finished) probe.kill();
        ASSERT_TRUE(finished) << mode;
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << mode;
        EXPECT_EQ(probe.exitCode(), 0) << mode;
    }
}

}  // namespace
