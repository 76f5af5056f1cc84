/*
 * Checks the drawn fallback icon by the steps its canvas recorded rather than by pixels, so a
 * changed order or coordinate fails even if the picture looks the same. Size, template flag and
 * the making of a new image per call are checked besides.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulated_app.h"

namespace {

using platform::FontWeight;
using sim::CanvasStep;
using ::testing::ElementsAreArray;

constexpr platform::Color shield{0.35, 0.86, 0.92, 1.0};

// The shield step by step, in the order drawn, with its exact values.
std::vector<CanvasStep> shieldSteps() {
    // The largest double below 5.4; the literal 5.4 would be a different value. In the steps, the
    // leading number ties calls to a path: 1 is the outline, 2 the rounded bar, and 0 marks calls
    // on no path.
    const double belowFivePointFour = std::nextafter(5.4, 0.0);
    return {
        {0, "setStroke", {0.35, 0.86, 0.92, 1.0}},
        {0, "setFill", {0.35, 0.86, 0.92, 0.25}},
        {1, "bezierPath"},
        {1, "setLineWidth", {1.5}},
        {1, "moveToPoint", {9, 16}},
        {1, "lineToPoint", {16, 13}},
        {1, "lineToPoint", {16, 9}},
        {1, "curveToPoint", {9, 2, 16, 6, 12.6, 4}},
        {1, "curveToPoint", {2, 9, belowFivePointFour, 4, 2, 6}},
        {1, "lineToPoint", {2, 13}},
        {1, "closePath"},
        {1, "fill"},
        {1, "stroke"},
        {0, "setFill", {0.35, 0.86, 0.92, 1.0}},
        {2, "bezierPathWithRoundedRect", {5.5, 8, 7, 2.5, 1, 1}},
        {2, "fill"},
        {0, "drawAtPoint", {5.2, 3.2}, "MW", platform::StringAttributes{{5.5, FontWeight::bold}, shield}},
    };
}

using DrawFallbackShield = SimulatedApp;

TEST_F(DrawFallbackShield, DrawsTheShieldStepByStepIntoAnEighteenPointImage) {
    const auto image = tray->drawFallbackShield();

    const auto& drawn = simImage(image);
    EXPECT_EQ(drawn.size(), (platform::Size{18, 18}));
    EXPECT_FALSE(drawn.isTemplate());
    EXPECT_THAT(drawn.drawing, ElementsAreArray(shieldSteps()));
}

// Both images are held at once, so differing addresses do prove two objects.
TEST_F(DrawFallbackShield, EachCallMakesANewImage) {
    const auto first = tray->drawFallbackShield();
    const auto second = tray->drawFallbackShield();
    EXPECT_NE(first.get(), second.get());
    EXPECT_THAT(simImage(second).drawing, ElementsAreArray(shieldSteps()));
}

}  // namespace
