/*
 * Turns drawing calls into a list of CanvasStep values that tests can compare and print. The
 * canvas appends its own calls as path 0, and a path it hands out appends to the same list under
 * its own number, so steps from several paths stay in the order they were made. PrintTo then
 * writes one step as a readable call.
 */
#include "support/sim_canvas.h"

#include <charconv>

namespace sim {

namespace {

std::vector<double> components(platform::Color color) { return {color.red, color.green, color.blue, color.alpha}; }

class SimPath final : public platform::BezierPath {
public:
    // Keeps a reference to the canvas's list, so a path must not be used once its canvas is gone.
    SimPath(std::vector<CanvasStep>& steps, int number) : steps_(steps), number_(number) {}

    void setLineWidth(double width) override { record("setLineWidth", {width}); }
    void moveToPoint(platform::Point point) override { record("moveToPoint", {point.x, point.y}); }
    void lineToPoint(platform::Point point) override { record("lineToPoint", {point.x, point.y}); }
    void curveToPoint(platform::Point end, platform::Point control1, platform::Point control2) override {
        record("curveToPoint", {end.x, end.y, control1.x, control1.y, control2.x, control2.y});
    }
    void closePath() override { record("closePath", {}); }
    void fill() override { record("fill", {}); }
    void stroke() override { record("stroke", {}); }

private:
    void record(std::string operation, std::vector<double> values) {
        steps_.push_back({number_, std::move(operation), std::move(values)});
    }

    std::vector<CanvasStep>& steps_;
    int number_;
};

// The shortest text that reads back as the same double, so that a failure
// shows 5.3999999999999995 and not a rounded 5.4.
std::string exact(double value) {
    char text[32];
    // to_chars writes no terminating null, so the end pointer sets the length. The shortest form
    // of a double needs at most 24 characters, which the buffer holds.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

}  // namespace

// Bold 12 point text at 10, 4 prints as drawAtPoint(10, 4, "Hi", font 12 bold, colour 0 0 0 1); a
// step of the second path starts with "path 2".
void PrintTo(const CanvasStep& step, std::ostream* out) {
    if (step.path != 0) *out << "path " << step.path << ' ';
    *out << step.operation << '(';
    for (std::size_t i = 0; i < step.values.size(); ++i) *out << (i ? ", " : "") << exact(step.values[i]);
    if (!step.text.empty()) *out << (step.values.empty() ? "" : ", ") << '"' << step.text << '"';
    if (const auto& a = step.attributes) {
        const auto& c = a->foregroundColor;
        *out << ", font " << exact(a->font.pointSize) << (a->font.weight == platform::FontWeight::bold ? " bold" : "")
             << ", colour " << exact(c.red) << ' ' << exact(c.green) << ' ' << exact(c.blue) << ' ' << exact(c.alpha);
    }
    *out << ')';
}

void SimCanvas::setFill(platform::Color color) { steps.push_back({0, "setFill", components(color)}); }

void SimCanvas::setStroke(platform::Color color) { steps.push_back({0, "setStroke", components(color)}); }

std::unique_ptr<platform::BezierPath> SimCanvas::bezierPath() {
    // Counting up before use makes the first path 1 and leaves 0 for the canvas; the path then
    // records under the number logged here.
    steps.push_back({++pathsMade_, "bezierPath"});
    return std::make_unique<SimPath>(steps, pathsMade_);
}

std::unique_ptr<platform::BezierPath> SimCanvas::bezierPathWithRoundedRect(platform::Rect rect, double xRadius,
                                                                           double yRadius) {
    steps.push_back({++pathsMade_,
                     "bezierPathWithRoundedRect",
                     {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, xRadius, yRadius}});
    return std::make_unique<SimPath>(steps, pathsMade_);
}

void SimCanvas::drawAtPoint(const std::string& text, platform::Point point,
                            const platform::StringAttributes& attributes) {
    steps.push_back({0, "drawAtPoint", {point.x, point.y}, text, attributes});
}

}  // namespace sim
