/*
 * Turns the places where a compositor put two probe pop-ups into bar depths at the ends of an
 * axis, and uses such depths to find an output's free area, the icon's point and the output for a
 * menu. No state is kept between calls. A depth whose edge is unknown stays unplaced until
 * barFreeArea gets a point and gives it to the nearer edge.
 */
#include "platform/qt/wayland/bar_space.h"

#include <algorithm>

namespace platform::qt {

AxisSpace axisSpaceFrom(int outputLength, int probeLength, std::optional<int> before, std::optional<int> after) {
    AxisSpace space;
    const bool roomBefore = before && *before < 0;
    const bool roomAfter = after && *after >= probeLength;
    // The part of the output the probe was not given: layer-shell bars, on the side with room left.
    const int layerDepth = std::max(0, outputLength - probeLength);
    // Room at both ends or at neither does not single out an edge. With output 1080, probe 1040,
    // before -1 and after 1039, only the start has room, so start becomes 40.
    if (roomBefore == roomAfter)
        space.unplaced = layerDepth;
    else if (roomBefore)
        space.start = layerDepth;
    else
        space.end = layerDepth;
    // A pop-up slid into the probe: the compositor keeps pop-ups off a panel the probe covers.
    if (!roomBefore && before) space.start += std::max(0, *before);
    // The probe's last position is probeLength - 1: with a probe of 1080 and a pop-up put at 1035,
    // end gains 44. An absent answer adds nothing.
    if (!roomAfter && after) space.end += std::max(0, probeLength - 1 - *after);
    return space;
}

QRect barFreeArea(const OutputBars& bars, std::optional<QPoint> icon) {
    const QRect& output = bars.output;
    const BarSpace& space = bars.space;
    // The comparison is strict, so an icon exactly midway counts as top or left.
    const bool nearBottom = icon && icon->y() - output.top() > output.bottom() - icon->y();
    const bool nearRight = icon && icon->x() - output.left() > output.right() - icon->x();
    const int top = space.top + (nearBottom ? 0 : space.unplacedVertical);
    const int bottom = space.bottom + (nearBottom ? space.unplacedVertical : 0);
    const int left = space.left + (nearRight ? 0 : space.unplacedHorizontal);
    const int right = space.right + (nearRight ? space.unplacedHorizontal : 0);
    return output.adjusted(left, top, -right, -bottom);
}

bool pointOnBar(const std::vector<OutputBars>& outputs, QPoint point) {
    const auto told = [](const OutputBars& bars) { return bars.space.any(); };
    if (std::none_of(outputs.begin(), outputs.end(), told))
        return std::any_of(outputs.begin(), outputs.end(),
                           [&](const OutputBars& bars) { return bars.output.contains(point); });
    // Each point serves as its own icon, so an unplaced depth of 40 on an output spanning y 0 to
    // 1079 takes in both y 20 and y 1060.
    return std::any_of(outputs.begin(), outputs.end(), [&](const OutputBars& bars) {
        return bars.output.contains(point) && !barFreeArea(bars, point).contains(point);
    });
}

std::optional<QPoint> iconOnBars(const std::vector<OutputBars>& outputs, std::optional<QPoint> pointer,
                                 std::optional<QPoint> named) {
    for (const std::optional<QPoint>& point : {pointer, named})
        if (point && pointOnBar(outputs, *point)) return point;
    return std::nullopt;
}

std::optional<size_t> barOutput(const std::vector<OutputBars>& outputs, std::optional<QPoint> icon) {
    if (outputs.empty()) return std::nullopt;
    const auto holds = [&](const OutputBars& bars) { return icon ? bars.output.contains(*icon) : bars.space.any(); };
    const auto found = std::find_if(outputs.begin(), outputs.end(), holds);
    // The empty list has returned above, so index 0 exists.
    return found == outputs.end() ? 0 : size_t(found - outputs.begin());
}

}  // namespace platform::qt
