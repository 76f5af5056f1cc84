#include "icon/shield_drawing.h"

namespace icon {

namespace {

constexpr platform::Color shieldColor{0.35, 0.86, 0.92, 1.0};
constexpr double interiorAlpha = 0.25;
constexpr double outlineWidth = 1.5;
constexpr platform::Rect barRect{{5.5, 8}, {7, 2.5}};
constexpr double barRadius = 1;
constexpr platform::Point lettersOrigin{5.2, 3.2};
constexpr double lettersSize = 5.5;

}  // namespace

void drawShield(platform::Canvas& canvas) {
    canvas.setStroke(shieldColor);
    canvas.setFill(shieldColor.withAlphaComponent(interiorAlpha));

    auto outline = canvas.bezierPath();
    outline->setLineWidth(outlineWidth);
    outline->moveToPoint({9, 16});
    outline->lineToPoint({16, 13});
    outline->lineToPoint({16, 9});
    outline->curveToPoint({9, 2}, {16, 6}, {12.6, 4});
    // One double below 5.4, not 5.4: the shield's own control point, to the last bit.
    outline->curveToPoint({2, 9}, {5.3999999999999995, 4}, {2, 6});
    outline->lineToPoint({2, 13});
    outline->closePath();
    // Filled first so that the outline lies on top of the interior.
    outline->fill();
    outline->stroke();

    canvas.setFill(shieldColor);
    canvas.bezierPathWithRoundedRect(barRect, barRadius, barRadius)->fill();

    const auto font = platform::Font::systemFontOfSize(lettersSize, platform::FontWeight::bold);
    canvas.drawAtPoint("MW", lettersOrigin, {font, shieldColor});
}

}  // namespace icon
