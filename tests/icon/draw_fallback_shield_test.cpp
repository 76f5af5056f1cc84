#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/tray_fixture.h"

namespace {

using sim::CanvasStep;

constexpr platform::Color shieldColor{0.35, 0.86, 0.92, 1.0};
constexpr double exactly = 1e-12;

// Every point a step of the outline passes through or bends towards, as x, y pairs.
std::vector<platform::Point> outlinePoints(const std::vector<CanvasStep>& steps) {
    std::vector<platform::Point> points;
    for (const auto& step : steps) {
        if (step.path != 1 || step.operation == "setLineWidth") continue;
        for (std::size_t i = 0; i + 1 < step.values.size(); i += 2)
            points.push_back({step.values[i], step.values[i + 1]});
    }
    return points;
}

std::size_t indexOf(const std::vector<CanvasStep>& steps, int path, const std::string& operation) {
    const auto found = std::ranges::find_if(steps, [&](const CanvasStep& step) {
        return step.path == path && step.operation == operation;
    });
    return static_cast<std::size_t>(found - steps.begin());
}

// The colour set by the last setFill or setStroke before the given step.
platform::Color colourBefore(const std::vector<CanvasStep>& steps, std::size_t index, const std::string& setter) {
    platform::Color colour;
    for (std::size_t i = 0; i < index && i < steps.size(); ++i) {
        const auto& v = steps[i].values;
        if (steps[i].operation == setter && v.size() == 4) colour = {v[0], v[1], v[2], v[3]};
    }
    return colour;
}

void expectColour(platform::Color actual, platform::Color expected, const char* what) {
    EXPECT_NEAR(actual.red, expected.red, exactly) << what;
    EXPECT_NEAR(actual.green, expected.green, exactly) << what;
    EXPECT_NEAR(actual.blue, expected.blue, exactly) << what;
    EXPECT_NEAR(actual.alpha, expected.alpha, exactly) << what;
}

class DrawFallbackShield : public support::TrayFixture {
protected:
    std::vector<CanvasStep> drawn() {
        const auto image = tray().drawFallbackShield();
        EXPECT_EQ(image->size(), (platform::Size{18, 18}));
        return simImage(image).drawing;
    }
};

// A shield 14 points square inside the 18-point image, its point at the
// bottom, the same on both sides of x = 9.
TEST_F(DrawFallbackShield, OutlinesAShieldMirroredAboutTheMiddle) {
    const auto steps = drawn();
    const auto points = outlinePoints(steps);
    ASSERT_FALSE(points.empty());
    const auto [left, right] = std::ranges::minmax(points, {}, &platform::Point::x);
    const auto [bottom, top] = std::ranges::minmax(points, {}, &platform::Point::y);
    EXPECT_EQ(left.x, 2);
    EXPECT_EQ(right.x, 16);
    EXPECT_EQ(bottom.y, 2);
    EXPECT_EQ(top.y, 16);
    EXPECT_EQ(bottom.x, 9) << "the point of the shield is at the bottom, in the middle";
    for (const auto& point : points) {
        const bool mirrored = std::ranges::any_of(points, [&](const platform::Point& other) {
            return std::abs(other.x - (18 - point.x)) < 1e-9 && std::abs(other.y - point.y) < 1e-9;
        });
        EXPECT_TRUE(mirrored) << "(" << point.x << ", " << point.y << ") has no mirror image";
    }
    EXPECT_EQ(steps.at(indexOf(steps, 1, "setLineWidth")).values, std::vector<double>{1.5});
    EXPECT_LT(indexOf(steps, 1, "closePath"), indexOf(steps, 1, "fill"));
    EXPECT_LT(indexOf(steps, 1, "fill"), indexOf(steps, 1, "stroke")) << "the outline lies on top of the interior";
}

// A translucent interior, an opaque outline, bar and letters, all in one colour.
TEST_F(DrawFallbackShield, FillsTheInteriorTranslucentAndTheRestOpaque) {
    const auto steps = drawn();
    expectColour(colourBefore(steps, indexOf(steps, 1, "stroke"), "setStroke"), shieldColor, "outline");
    expectColour(colourBefore(steps, indexOf(steps, 1, "fill"), "setFill"), shieldColor.withAlphaComponent(0.25),
                 "interior");
    expectColour(colourBefore(steps, indexOf(steps, 2, "fill"), "setFill"), shieldColor, "bar");
    const auto letters = std::ranges::find(steps, std::string("drawAtPoint"), &CanvasStep::operation);
    ASSERT_NE(letters, steps.end());
    EXPECT_EQ(letters->text, "MW");
    ASSERT_TRUE(letters->attributes);
    expectColour(letters->attributes->foregroundColor, shieldColor, "letters");
    EXPECT_EQ(letters->attributes->font.weight, platform::FontWeight::bold);
    EXPECT_EQ(letters->attributes->font.pointSize, 5.5);
}

// The bar runs across the middle of the shield and the letters start inside it.
TEST_F(DrawFallbackShield, PutsTheBarAndTheLettersInsideTheShield) {
    const auto steps = drawn();
    const auto& bar = steps.at(indexOf(steps, 2, "bezierPathWithRoundedRect")).values;
    ASSERT_EQ(bar.size(), 6U);
    EXPECT_NEAR(bar[0] + bar[2] / 2, 9, exactly) << "centred on x = 9";
    EXPECT_GT(bar[0], 2);
    EXPECT_LT(bar[0] + bar[2], 16);
    EXPECT_GT(bar[1], 2);
    EXPECT_LT(bar[1] + bar[3], 16);
    const auto& origin = std::ranges::find(steps, std::string("drawAtPoint"), &CanvasStep::operation)->values;
    ASSERT_EQ(origin.size(), 2U);
    EXPECT_GT(origin[0], 2);
    EXPECT_LT(origin[0], 9);
    EXPECT_GT(origin[1], 2);
    EXPECT_LT(origin[1], bar[1]) << "the letters are below the bar";
}

// Nothing is kept between calls: a change to one image is not seen in the next.
TEST_F(DrawFallbackShield, EachCallDrawsAFreshImage) {
    const auto first = tray().drawFallbackShield();
    first->setSize({36, 36});
    const auto second = tray().drawFallbackShield();
    EXPECT_EQ(second->size(), (platform::Size{18, 18}));
    EXPECT_EQ(simImage(second).drawing, simImage(first).drawing);
}

}  // namespace
