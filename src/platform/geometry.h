#pragma once

namespace platform {

// Global screen coordinates, in points, with y growing upward.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    bool operator==(const Rect&) const = default;
};

}  // namespace platform
