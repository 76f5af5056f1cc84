#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace sim {

// One drawing operation as the drawing made it, with its exact values.
struct CanvasStep {
    // The path it was made on or by: 1 for the first path, 0 for the canvas itself.
    int path = 0;
    std::string operation;
    // Arguments in the platform's order: colours as red, green, blue, alpha;
    // points as x, y; rectangles as x, y, width, height.
    std::vector<double> values = {};
    std::string text = {};
    std::optional<platform::StringAttributes> attributes = {};

    bool operator==(const CanvasStep&) const = default;
};

void PrintTo(const CanvasStep& step, std::ostream* out);

// Records every operation instead of drawing.
class SimCanvas final : public platform::Canvas {
public:
    void setFill(platform::Color color) override;
    void setStroke(platform::Color color) override;
    std::unique_ptr<platform::BezierPath> bezierPath() override;
    std::unique_ptr<platform::BezierPath> bezierPathWithRoundedRect(platform::Rect rect, double xRadius,
                                                                    double yRadius) override;
    void drawAtPoint(const std::string& text, platform::Point point,
                     const platform::StringAttributes& attributes) override;

    std::vector<CanvasStep> steps;

private:
    int pathsMade_ = 0;
};

}  // namespace sim
