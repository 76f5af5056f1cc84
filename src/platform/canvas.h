#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/color.h"
#include "platform/geometry.h"

// Vector drawing into an image. Coordinates are in points in the image's own
// space: origin at the lower-left corner, x to the right, y upward.
namespace platform {

enum class FontWeight { regular, bold };

struct Font {
    double pointSize = 0;
    FontWeight weight = FontWeight::regular;

    // The desktop's own face at that size and weight.
    static constexpr Font systemFontOfSize(double size, FontWeight weight) { return {size, weight}; }
    bool operator==(const Font&) const = default;
};

// What text is drawn with; nothing else can be set.
struct StringAttributes {
    Font font;
    Color foregroundColor;
    bool operator==(const StringAttributes&) const = default;
};

// An outline built from segments. A new path has line width 1, mitred joins
// and butt caps. Fill and stroke use the canvas's current colours.
class BezierPath {
public:
    virtual ~BezierPath() = default;
    virtual void setLineWidth(double width) = 0;
    virtual void moveToPoint(Point point) = 0;
    virtual void lineToPoint(Point point) = 0;
    virtual void curveToPoint(Point endPoint, Point controlPoint1, Point controlPoint2) = 0;
    virtual void closePath() = 0;
    virtual void fill() = 0;
    virtual void stroke() = 0;
};

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void setFill(Color color) = 0;
    virtual void setStroke(Color color) = 0;
    virtual std::unique_ptr<BezierPath> bezierPath() = 0;
    virtual std::unique_ptr<BezierPath> bezierPathWithRoundedRect(Rect rect, double xRadius, double yRadius) = 0;
    // The point is the lower-left corner of the text's line box.
    virtual void drawAtPoint(const std::string& text, Point point, const StringAttributes& attributes) = 0;
};

// Draws an image's content. The image keeps it and runs it again for every
// pixel size and scale it is shown at, so it must draw the same every time.
using Drawing = std::function<void(Canvas&)>;

}  // namespace platform
