/*
 * Drives the tray's menu against a scripted service and checks what the menu shows and what gets
 * posted. A test scripts the status reply before launch, because the first menu is built from it,
 * then may script another to change what the next read finds. Choosing or invoking an entry is
 * followed by a wait for the request the service records. The toggle tests share one rule: a fresh
 * status picks between pause and resume, and the entry chosen decides when that read fails.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/tray_fixture.h"

namespace {

using namespace std::chrono_literals;
using support::Reply;

class Commands : public support::TrayFixture {};

// Compares the full list of titles after twenty rebuilds, so an entry left over from an earlier
// one would show as an extra title.
TEST_F(Commands, RebuildsNeverAccumulateEntries) {
    service.script("/tray/status", Reply::json(R"({"masking":false,"credential_probe_active":true})"));
    launch();
    for (int i = 0; i < 20; ++i) delegate->rebuild(menu());
    EXPECT_EQ(menu().titles(), support::titles::nine(support::titles::resumeMasking, support::titles::stopProbe));
    for (const auto& entry : menu().items()) {
        if (entry.isSeparator()) continue;
        EXPECT_EQ(entry.keyEquivalent(), "");
        // The entry holds its target weakly, so lock() must still yield the very delegate under
        // test.
        EXPECT_EQ(entry.target().lock(), delegate);
    }
}

TEST_F(Commands, OpeningRebuildsFromAFreshSnapshot) {
    service.script("/tray/status", Reply::json(R"({"masking":true})"));
    launch();
    // The menu built at launch offers pause; a resume title after opening can come just from a
    // second read.
    service.script("/tray/status", Reply::json(R"({"masking":false})"));
    menu().open();
    EXPECT_EQ(menu().items()[0].title(), support::titles::resumeMasking);
}

TEST_F(Commands, NoServiceGivesTheDefaultMenuWithinTheBound) {
    service.script("/tray/status", Reply::hang());
    const auto start = std::chrono::steady_clock::now();
    launch();
    // Times the whole launch, which has to give up on the unanswered status request by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1400ms);
    EXPECT_EQ(menu().titles(), support::titles::nine(support::titles::pauseMasking, support::titles::startProbe));
}

// `status` has to make the menu show `title`: stopProbe needs an active probe, while "{}" leaves
// the default pause and start entries.
struct CommandCase {
    const char* status;
    const char* title;
    const char* path;
};

class EachCommand : public Commands, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(EachCommand, ChoosingTheEntryPostsItsPath) {
    const auto& c = GetParam();
    service.script("/tray/status", Reply::json(c.status));
    service.scriptDefault(Reply::json("{}"));
    launch();
    ASSERT_TRUE(menu().choose(c.title)) << c.title;
    // Waiting with a limit lets the test hold whether or not the post has arrived when choose
    // returns.
    const auto request = service.waitForRequest(c.path, 0, support::networkLimit);
    ASSERT_TRUE(request) << c.path;
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->body, "{}");
    EXPECT_EQ(request->header("Content-Type"), "application/json");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EachCommand,
    ::testing::Values(CommandCase{R"({"masking":true})", support::titles::pauseMasking, "/tray/pause"},
                      CommandCase{R"({"masking":false})", support::titles::resumeMasking, "/tray/resume"},
                      CommandCase{"{}", support::titles::settings, "/tray/settings"},
                      CommandCase{"{}", support::titles::previewMask, "/tray/reveal-mask"},
                      CommandCase{"{}", support::titles::obsSetup, "/tray/obs-setup"},
                      CommandCase{"{}", support::titles::startProbe, "/tray/credential-probe"},
                      CommandCase{R"({"credential_probe_active":true})", support::titles::stopProbe,
                                  "/tray/credential-probe/stop"},
                      CommandCase{"{}", support::titles::requestRecording, "/tray/request-recording"},
                      CommandCase{"{}", support::titles::quit, "/tray/quit"}),
    [](const auto& info) { return support::testName(info.param.path); });

struct ToggleCase {
    const char* name;
    const char* shown;  // the status the menu was built from
    Reply fresh;        // the status at the moment of the click
    const char* path;
};

class Toggle : public Commands, public ::testing::WithParamInterface<ToggleCase> {};

// A readable fresh status decides; an unreadable one leaves it to the entry chosen.
TEST_P(Toggle, FollowsAFreshReadElseTheChosenTitle) {
    const auto& c = GetParam();
    service.script("/tray/status", Reply::json(c.shown));
    service.scriptDefault(Reply::json("{}"));
    launch();
    menu().open();
    // Read before the next status is scripted, so the entry chosen is the one built from `shown`.
    const std::string title = menu().items()[0].title();
    service.script("/tray/status", c.fresh);
    ASSERT_TRUE(menu().choose(title));
    EXPECT_TRUE(service.waitForRequest(c.path, 0, support::networkLimit));
    const auto requests = service.requests();
    // Status reads are recorded too, so posts alone are counted; one post means the toggle did not
    // send both pause and resume.
    const auto posts = std::ranges::count(requests, "POST", &support::RecordedRequest::method);
    EXPECT_EQ(posts, 1);
}

// Long enough for the click to stop waiting: in resumeShownSlowRead the late reply says masking,
// which would lead to pause, yet the expected path is resume.
const auto slowly = 1.5s;
const char* const masking = R"({"masking":true})";
const char* const notMasking = R"({"masking":false})";

// The replies contradict the shown entry wherever they can, to tell the two sources apart. With
// resume shown and masking now true, the fresh read wins and pause is posted; with the string
// "true" instead, the value does not count and resume stands.
INSTANTIATE_TEST_SUITE_P(
    Reads, Toggle,
    ::testing::Values(
        ToggleCase{"resumeShownServiceNowMasking", notMasking, Reply::json(masking), "/tray/pause"},
        ToggleCase{"pauseShownServiceNowNotMasking", masking, Reply::json(notMasking), "/tray/resume"},
        ToggleCase{"resumeShownServiceStillNotMasking", notMasking, Reply::json(notMasking), "/tray/resume"},
        ToggleCase{"resumeShownSlowRead", notMasking, Reply::json(masking).after(slowly), "/tray/resume"},
        ToggleCase{"pauseShownSlowRead", masking, Reply::json(notMasking).after(slowly), "/tray/pause"},
        ToggleCase{"resumeShownServiceGone", notMasking, Reply::close(), "/tray/resume"},
        ToggleCase{"pauseShownServiceGone", masking, Reply::close(), "/tray/pause"},
        ToggleCase{"resumeShownNotABoolean", notMasking, Reply::json(R"({"masking":"true"})"), "/tray/resume"},
        ToggleCase{"pauseShownKeyMissing", masking, Reply::json("{}"), "/tray/pause"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three statuses in time order; `behind` must give a title different from that of `shown`, or the
// test stops at its own check.
struct ShownToggleCase {
    const char* name;
    const char* shown;  // the status the panel's menu was drawn from
    Reply behind;       // the status a tick rebuilt from behind the open menu
    Reply fresh;        // the status at the moment of the choice
    const char* path;
};

void PrintTo(const ShownToggleCase& value, std::ostream* out) { *out << value.name; }

class ShownToggle : public Commands, public ::testing::WithParamInterface<ShownToggleCase> {};

// A panel that draws the menu keeps showing what it was given while ticks
// rebuild behind it: the entry chosen there, not the menu's newer title,
// stands in for an unreadable fresh status.
TEST_P(ShownToggle, TheTitleShownDecidesWhenTheFreshReadFails) {
    const auto& c = GetParam();
    service.script("/tray/status", Reply::json(c.shown));
    service.scriptDefault(Reply::json("{}"));
    launch();
    // A copy, so the rebuild below replaces the menu's entries but leaves this one as the panel
    // drew it.
    const platform::MenuItem drawn = menu().items()[0];
    service.script("/tray/status", c.behind);
    delegate->rebuild(menu());
    // With equal titles the test could not tell which of the two entries decided.
    ASSERT_NE(menu().items()[0].title(), drawn.title()) << "the rebuild behind the menu changed nothing";
    service.script("/tray/status", c.fresh);
    drawn.invoke();
    EXPECT_TRUE(service.waitForRequest(c.path, 0, support::networkLimit));
    const auto requests = service.requests();
    EXPECT_EQ(std::ranges::count(requests, "POST", &support::RecordedRequest::method), 1);
}

// In pauseShownFreshReadFails the panel shows pause, the rebuild turns the menu to resume, and the
// closed connection leaves the drawn entry to decide: pause. A rebuild without a readable status
// falls back to the pause title, which is why the cases with a hanging or closed rebuild start
// from resume.
INSTANTIATE_TEST_SUITE_P(PanelDrawn, ShownToggle,
                         ::testing::Values(ShownToggleCase{"resumeShownServiceTurnedSlow", notMasking, Reply::hang(),
                                                           Reply::hang(), "/tray/resume"},
                                           ShownToggleCase{"resumeShownServiceGone", notMasking, Reply::close(),
                                                           Reply::close(), "/tray/resume"},
                                           ShownToggleCase{"pauseShownFreshReadFails", masking, Reply::json(notMasking),
                                                           Reply::close(), "/tray/pause"},
                                           ShownToggleCase{"resumeShownFreshReadSaysMasking", notMasking,
                                                           Reply::close(), Reply::json(masking), "/tray/pause"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, QuitEndsTheTrayAFterADelayEvenWithTheServiceDown) {
    launch();
    service.stop();
    // Quit is the last entry of the menu.
    menu().items().back().invoke();
    // The two steps, 0.29 and then 0.31 seconds in total, bracket the delay: no termination before
    // it, and exactly one after it although the post cannot be delivered.
    runLoop().advance(0.29);
    EXPECT_EQ(desktop->terminateCalls, 0);
    runLoop().advance(0.02);
    EXPECT_EQ(desktop->terminateCalls, 1);
}

TEST_F(Commands, QuitPostsBeforeTerminating) {
    service.scriptDefault(Reply::json("{}"));
    launch();
    menu().items().back().invoke();
    // The run loop's clock is advanced after the post has arrived, so termination cannot be what
    // let the request through.
    EXPECT_TRUE(service.waitForRequest("/tray/quit", 0, support::networkLimit));
    runLoop().advance(0.3);
    EXPECT_EQ(desktop->terminateCalls, 1);
}

}  // namespace
