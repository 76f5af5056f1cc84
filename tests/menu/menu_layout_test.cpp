/*
 * Checks menuLayout on its own, from a status snapshot to the titles and command names of the
 * entries, with no service running. JSON bodies are parsed by the same call that yields the
 * snapshot, and titlesFor flattens the layout into strings to compare.
 */
#include <gtest/gtest.h>

#include "menu/menu_layout.h"
#include "support/tray_fixture.h"

namespace {

std::vector<std::string> titlesFor(const std::optional<service::StatusSnapshot>& snapshot) {
    std::vector<std::string> titles;
    for (const auto& entry : menu::menuLayout(snapshot)) titles.push_back(entry.isSeparator() ? "-" : entry.title);
    return titles;
}

struct LayoutCase {
    const char* name;
    const char* body;  // nullptr: no snapshot
    const char* masking;
    const char* probe;
};

class MenuLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MenuLayout, TitlesFollowOnlyRealBooleans) {
    const auto& c = GetParam();
    const auto snapshot = c.body ? service::parseJSONObject(c.body) : std::nullopt;
    // A body that failed to parse would also give no snapshot and so the default titles, letting
    // the cases that expect those pass for the wrong reason.
    if (c.body) {
        ASSERT_TRUE(snapshot) << c.body;
    }
    EXPECT_EQ(titlesFor(snapshot), support::titles::nine(c.masking, c.probe));
}

constexpr const char* pause = support::titles::pauseMasking;
constexpr const char* resume = support::titles::resumeMasking;
constexpr const char* run = support::titles::startProbe;
constexpr const char* stop = support::titles::stopProbe;

// Values of the wrong type are chosen against the defaults: the string "false" for masking would
// turn pause into resume if it were taken as a boolean.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, MenuLayout,
    ::testing::Values(
        LayoutCase{"noSnapshot", nullptr, pause, run}, LayoutCase{"emptyObject", "{}", pause, run},
        LayoutCase{"maskingOn", R"({"masking":true,"credential_probe_active":false})", pause, run},
        LayoutCase{"maskingOffProbeOn", R"({"masking":false,"credential_probe_active":true})", resume, stop},
        LayoutCase{"stringsNotBooleans", R"({"masking":"false","credential_probe_active":"true"})", pause, run},
        LayoutCase{"numbersNotBooleans", R"({"masking":0,"credential_probe_active":1})", pause, run},
        LayoutCase{"nulls", R"({"masking":null,"credential_probe_active":null})", pause, run},
        LayoutCase{"otherKeys", R"({"masking":false,"other":[1,2]})", resume, run}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuLayoutActions, EveryEntryNamesItsCommand) {
    std::vector<std::string> actions;
    for (const auto& entry : menu::menuLayout(service::parseJSONObject(R"({"credential_probe_active":true})")))
        actions.push_back(entry.action);
    // The empty actions at positions 3 and 7 are the separators.
    EXPECT_EQ(actions, (std::vector<std::string>{"toggleMasking", "showSettings", "revealMask", "", "obsSetup",
                                                 "stopProbe", "requestRecording", "", "quitAll"}));
    // Position 5 is the probe entry, whose command changes along with its title when no probe is
    // known to be active.
    EXPECT_EQ(menu::menuLayout(std::nullopt)[5].action, "startProbe");
}

}  // namespace
