#include <gtest/gtest.h>

#include "capture/presentation.h"

namespace {

using capture::AnchoredPopUp;
using capture::NothingToOpen;
using capture::OrdinaryClick;
using capture::Presentation;
using platform::Rect;
using platform::Screen;

Screen screen(double scale, Rect frame = {{0, 0}, {1000, 800}}) { return {scale, frame}; }

struct DecisionCase {
    const char* name;
    capture::PresentationInput input;
    Presentation expected;
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decision, ChoosesWhereTheMenuOpens) {
    EXPECT_EQ(capture::decidePresentation(GetParam().input), GetParam().expected) << GetParam().name;
}

const Rect a{{0, 0}, {1000, 800}};
const Rect b{{1000, 0}, {1440, 900}};
const Rect c{{2440, 0}, {800, 600}};

INSTANTIATE_TEST_SUITE_P(
    Layouts, Decision,
    ::testing::Values(
        DecisionCase{.name = "first_dense_not_densest", .input = {.hasButton = true, .iconScreenScale = 1.0, .screens = {screen(1.0, a), screen(2.0, b), screen(3.0, c)}, .hasMenu = true}, .expected = AnchoredPopUp{1, {{2120, 840}, {10, 10}}}},
        DecisionCase{.name = "icon_at_exactly_two", .input = {.hasButton = true, .iconScreenScale = 2.0, .screens = {screen(2.0, a), screen(3.0, b)}, .hasMenu = true}, .expected = OrdinaryClick{}},
        DecisionCase{.name = "icon_above_two", .input = {.hasButton = true, .iconScreenScale = 3.0, .screens = {screen(3.0, a), screen(1.0, b)}, .hasMenu = true}, .expected = OrdinaryClick{}},
        DecisionCase{.name = "icon_at_one_and_a_half", .input = {.hasButton = true, .iconScreenScale = 1.5, .screens = {screen(1.5, a), screen(2.0, c)}, .hasMenu = true}, .expected = AnchoredPopUp{1, {{2920, 540}, {10, 10}}}},
        DecisionCase{.name = "no_dense_screen", .input = {.hasButton = true, .iconScreenScale = 1.0, .screens = {screen(1.0, a), screen(1.99, b)}, .hasMenu = true}, .expected = OrdinaryClick{}},
        DecisionCase{.name = "dense_but_no_menu", .input = {.hasButton = true, .iconScreenScale = 1.0, .screens = {screen(1.0, a), screen(2.0, b)}, .hasMenu = false}, .expected = OrdinaryClick{}},
        DecisionCase{.name = "icon_on_no_screen", .input = {.hasButton = true, .iconScreenScale = std::nullopt, .screens = {screen(1.0, a), screen(2.0, b)}, .hasMenu = true}, .expected = OrdinaryClick{}},
        DecisionCase{.name = "no_button", .input = {.hasButton = false, .iconScreenScale = std::nullopt, .screens = {screen(1.0, a), screen(2.0, b)}, .hasMenu = true}, .expected = NothingToOpen{}},
        DecisionCase{.name = "no_screens", .input = {.hasButton = true, .iconScreenScale = 1.0, .screens = {}, .hasMenu = true}, .expected = OrdinaryClick{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnchorRect, NearTheTopRightCornerOfTheFrame) {
    EXPECT_EQ(capture::anchorRect({{100, 0}, {800, 600}}), (Rect{{580, 540}, {10, 10}}));
    EXPECT_EQ(capture::anchorRect({{-1440, -900}, {1440, 900}}), (Rect{{-320, -60}, {10, 10}}));
}

}  // namespace
