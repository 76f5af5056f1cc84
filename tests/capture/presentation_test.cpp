/*
 * Checks the choice of how the menu opens, as a plain function from input to result with no
 * desktop involved. Without a button there is nothing to open. A pop-up on another screen needs an
 * icon on a screen below scale 2, a menu, and a screen of scale 2 or more; in the other cases the
 * button is clicked. The last test checks the anchor rectangle by itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "capture/presentation.h"

namespace {

using capture::AnchoredPopUp;
using capture::NothingToOpen;
using capture::OrdinaryClick;
using capture::Presentation;
using platform::Rect;
using platform::Screen;

Screen screen(double scale, Rect frame = {{0, 0}, {1000, 800}}) { return {scale, frame}; }

// The icon's button and the menu are there unless a case takes one away.
capture::PresentationInput iconOn(std::optional<double> iconScreenScale, std::vector<Screen> screens) {
    return {.hasButton = true, .iconScreenScale = iconScreenScale, .screens = std::move(screens), .hasMenu = true};
}
// Takes its input by value, so it changes a copy and can wrap iconOn directly within a case.
capture::PresentationInput withoutMenu(capture::PresentationInput input) {
    input.hasMenu = false;
    return input;
}
capture::PresentationInput withoutButton(capture::PresentationInput input) {
    input.hasButton = false;
    return input;
}

struct DecisionCase {
    const char* name;
    capture::PresentationInput input;
    Presentation expected;
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, ChoosesWhereTheMenuOpens) {
    EXPECT_EQ(capture::decidePresentation(GetParam().input), GetParam().expected) << GetParam().name;
}

// The frames lie side by side: x runs from 0 to 1000, on to 2440, then to 3240. Their offsets make
// an anchor computed from the wrong screen show up.
const Rect a{{0, 0}, {1000, 800}};
const Rect b{{1000, 0}, {1440, 900}};
const Rect c{{2440, 0}, {800, 600}};

// The 1 in AnchoredPopUp is the index into the screens. For frame b the anchor is 1000 + 1440 -
// 320 = 2120 and 900 - 60 = 840. Scale 2.0 counts as dense and 1.99 does not.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Decision,
    ::testing::Values(
        DecisionCase{"first_dense_not_densest", iconOn(1.0, {screen(1.0, a), screen(2.0, b), screen(3.0, c)}),
                     AnchoredPopUp{1, {{2120, 840}, {10, 10}}}},
        DecisionCase{"icon_at_exactly_two", iconOn(2.0, {screen(2.0, a), screen(3.0, b)}), OrdinaryClick{}},
        DecisionCase{"icon_above_two", iconOn(3.0, {screen(3.0, a), screen(1.0, b)}), OrdinaryClick{}},
        DecisionCase{"icon_at_one_and_a_half", iconOn(1.5, {screen(1.5, a), screen(2.0, c)}),
                     AnchoredPopUp{1, {{2920, 540}, {10, 10}}}},
        DecisionCase{"no_dense_screen", iconOn(1.0, {screen(1.0, a), screen(1.99, b)}), OrdinaryClick{}},
        DecisionCase{"dense_but_no_menu", withoutMenu(iconOn(1.0, {screen(1.0, a), screen(2.0, b)})), OrdinaryClick{}},
        DecisionCase{"icon_on_no_screen", iconOn(std::nullopt, {screen(1.0, a), screen(2.0, b)}), OrdinaryClick{}},
        DecisionCase{"no_button", withoutButton(iconOn(std::nullopt, {screen(1.0, a), screen(2.0, b)})),
                     NothingToOpen{}},
        DecisionCase{"no_screens", iconOn(1.0, {}), OrdinaryClick{}}),
    [](const auto& info) { return std::string(info.param.name); });

// The origin must be added in, even when negative: -1440 + 1440 - 320 = -320 and -900 + 900 - 60 =
// -60.
TEST(AnchorRect, NearTheTopRightCornerOfTheFrame) {
    EXPECT_EQ(capture::anchorRect({{100, 0}, {800, 600}}), (Rect{{580, 540}, {10, 10}}));
    EXPECT_EQ(capture::anchorRect({{-1440, -900}, {1440, 900}}), (Rect{{-320, -60}, {10, 10}}));
}

}  // namespace
