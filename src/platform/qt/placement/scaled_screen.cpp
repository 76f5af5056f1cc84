/*
 * Converts between Qt's logical pixels and the display's own, one screen at a time. Each
 * conversion takes the offset from the screen's origin, scales it and adds the origin back,
 * because the origin itself is not scaled. The conversions differ in how they round, so they are
 * not exact inverses.
 */
#include "platform/qt/placement/scaled_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace platform::qt {

QRect ScaledScreen::native() const { return {logical.topLeft(), logical.size() * ratio}; }

QPoint ScaledScreen::toNative(QPoint point) const {
    return (QPointF(point - logical.topLeft()) * ratio).toPoint() + logical.topLeft();
}

QPoint ScaledScreen::toLogical(QPoint point) const {
    // Rounding down finds the pixel that holds the point. At ratio 1.25, logical offset 1 becomes
    // native 1, which comes back as 0.
    const QPointF offset = QPointF(point - logical.topLeft()) / ratio;
    return QPoint(int(std::floor(offset.x())), int(std::floor(offset.y()))) + logical.topLeft();
}

QRect ScaledScreen::nativeWindow(const QRect& window) const {
    // Place and size are rounded apart: at ratio 1.5, y 3 and height 3 become 5 and 5, ending at
    // 10 where the exact edge is 9.
    return {toNative(window.topLeft()), window.size() * ratio};
}

QRect ScaledScreen::logicalWithin(const QRect& area) const {
    const QPoint origin = logical.topLeft();
    const auto inward = [&](int native, int from, bool start) {
        const double at = (native - from) / ratio;
        return int(start ? std::ceil(at) : std::floor(at));
    };
    // Edges as the lines between pixels: the area runs from its left edge to past its right pixel.
    const int left = inward(area.left(), origin.x(), true) + origin.x();
    const int top = inward(area.top(), origin.y(), true) + origin.y();
    const int right = inward(area.right() + 1, origin.x(), false) + origin.x();
    const int bottom = inward(area.bottom() + 1, origin.y(), false) + origin.y();
    return {QPoint(left, top), QPoint(right - 1, bottom - 1)};
}

ScaledScreen scaledScreenOf(const QScreen& screen) { return {screen.geometry(), screen.devicePixelRatio()}; }

std::vector<QRect> nativeGeometries(const std::vector<ScaledScreen>& screens) {
    std::vector<QRect> geometries;
    geometries.reserve(screens.size());
    for (const ScaledScreen& screen : screens) geometries.push_back(screen.native());
    return geometries;
}

std::vector<ScaledScreen> liveScaledScreens() {
    std::vector<ScaledScreen> screens;
    screens.reserve(size_t(QGuiApplication::screens().size()));
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(scaledScreenOf(*screen));
    return screens;
}

}  // namespace platform::qt
