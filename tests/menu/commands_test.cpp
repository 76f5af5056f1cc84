#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// Long enough for the click to stop waiting: in resumeShownSlowRead the late reply says masking,
// which would lead to pause, yet the expected path is resume.
const auto slowly = 1.5s;
const char* const masking = R"({"masking":true})";
const char* const notMasking = R"({"masking":false})";

struct ChoiceCase {
    std::string name;
    const char* shown;            // the status the menu was built from
    const char* title;            // the entry chosen by its title; none: the first one
    std::optional<Reply> behind;  // a status a tick rebuilt from behind the menu a panel drew
    std::optional<Reply> fresh;   // the status at the moment of the choice
    const char* path;             // the one command posted
};

void PrintTo(const ChoiceCase& value, std::ostream* out) { *out << value.name; }

class Choice : public Commands, public ::testing::WithParamInterface<ChoiceCase> {};

// Choosing an entry posts its one command. For the masking entry a readable
// fresh status decides; an unreadable one leaves it to the entry chosen, which
// for a panel that draws the menu is the one it showed, not the menu's newer
// title from a rebuild behind it.
TEST_P(Choice, PostsTheOneCommandItStandsFor) {
    const auto& c = GetParam();
    service.script("/tray/status", Reply::json(c.shown));
    service.scriptDefault(Reply::json("{}"));
    launch();
    menu().open();
    const platform::MenuItem drawn = menu().items()[0];
    if (c.behind) {
        service.script("/tray/status", *c.behind);
        delegate->rebuild(menu());
        ASSERT_NE(menu().items()[0].title(), drawn.title()) << "the rebuild behind the menu changed nothing";
    }
    if (c.fresh) service.script("/tray/status", *c.fresh);

    if (c.behind) {
        drawn.invoke();
    } else {
        const std::string title = c.title ? c.title : drawn.title();
        ASSERT_TRUE(menu().choose(title)) << title;
    }

    const auto request = service.waitForRequest(c.path, 0, support::networkLimit);
    ASSERT_TRUE(request) << c.path;
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->body, "{}");
    EXPECT_EQ(request->header("Content-Type"), "application/json");
    // A second post would follow the first at once; a short quiet spell shows there is none.
    EXPECT_FALSE(service.waitForRequest(c.path, 1, support::Seconds{0.2})) << "posted twice";
    const auto requests = service.requests();
    EXPECT_EQ(std::ranges::count(requests, "POST", &support::RecordedRequest::method), 1);
}

// Each entry by its title, the status unchanged.
std::vector<ChoiceCase> eachEntry() {
    std::vector<ChoiceCase> cases = {
        {"", masking, support::titles::pauseMasking, {}, {}, "/tray/pause"},
        {"", notMasking, support::titles::resumeMasking, {}, {}, "/tray/resume"},
        {"", "{}", support::titles::settings, {}, {}, "/tray/settings"},
        {"", "{}", support::titles::previewMask, {}, {}, "/tray/reveal-mask"},
        {"", "{}", support::titles::obsSetup, {}, {}, "/tray/obs-setup"},
        {"", "{}", support::titles::startProbe, {}, {}, "/tray/credential-probe"},
        {"", R"({"credential_probe_active":true})", support::titles::stopProbe, {}, {}, "/tray/credential-probe/stop"},
        {"", "{}", support::titles::requestRecording, {}, {}, "/tray/request-recording"},
        {"", "{}", support::titles::quit, {}, {}, "/tray/quit"},
    };
    for (auto& c : cases) c.name = "entry" + support::testName(c.path);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Entries, Choice, ::testing::ValuesIn(eachEntry()),
                         [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Reads, Choice,
    ::testing::Values(
        ChoiceCase{"resumeShownServiceNowMasking", notMasking, nullptr, {}, Reply::json(masking), "/tray/pause"},
        ChoiceCase{"pauseShownServiceNowNotMasking", masking, nullptr, {}, Reply::json(notMasking), "/tray/resume"},
        ChoiceCase{
            "resumeShownServiceStillNotMasking", notMasking, nullptr, {}, Reply::json(notMasking), "/tray/resume"},
        ChoiceCase{"resumeShownSlowRead", notMasking, nullptr, {}, Reply::json(masking).after(slowly), "/tray/resume"},
        ChoiceCase{"pauseShownSlowRead", masking, nullptr, {}, Reply::json(notMasking).after(slowly), "/tray/pause"},
        ChoiceCase{"resumeShownServiceGone", notMasking, nullptr, {}, Reply::close(), "/tray/resume"},
        ChoiceCase{"pauseShownServiceGone", masking, nullptr, {}, Reply::close(), "/tray/pause"},
        ChoiceCase{
            "resumeShownNotABoolean", notMasking, nullptr, {}, Reply::json(R"({"masking":"true"})"), "/tray/resume"},
        ChoiceCase{"pauseShownKeyMissing", masking, nullptr, {}, Reply::json("{}"), "/tray/pause"}),
    [](const auto& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(PanelDrawn, Choice,
                         ::testing::Values(ChoiceCase{"resumeShownServiceTurnedSlow", notMasking, nullptr,
                                                      Reply::hang(), Reply::hang(), "/tray/resume"},
                                           ChoiceCase{"resumeShownServiceGone", notMasking, nullptr, Reply::close(),
                                                      Reply::close(), "/tray/resume"},
                                           ChoiceCase{"pauseShownFreshReadFails", masking, nullptr,
                                                      Reply::json(notMasking), Reply::close(), "/tray/pause"},
                                           ChoiceCase{"resumeShownFreshReadSaysMasking", notMasking, nullptr,
                                                      Reply::close(), Reply::json(masking), "/tray/pause"}),
                         [](const auto& info) { return info.param.name; });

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
