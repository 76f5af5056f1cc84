/*
 * Fits a stored drawing into whatever rectangle or pixel size Qt asks for, scaled evenly and
 * centred. Painting directly and rendering into a new image for a pixmap both end in the same draw
 * function. No result is kept, so each request runs the drawing again.
 */
#include "platform/qt/qt_icon_engine.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "platform/qt/qt_canvas.h"
#include "platform/qt/sni/icon_sides.h"

namespace platform::qt {

QtIconEngine::QtIconEngine(Drawing drawing, Size size) : drawing_(std::move(drawing)), size_(size) {}

void QtIconEngine::draw(QPainter& painter, const QRectF& rect) const {
    // Written as a negated test so that a size that is not a number is refused too, before it is
    // divided by.
    if (!(size_.width > 0 && size_.height > 0) || rect.isEmpty()) return;
    // A 20 by 10 drawing in a 40 by 40 rectangle gets scale 2, becomes 40 by 20 and starts 10
    // below the top.
    const double scale = std::min(rect.width() / size_.width, rect.height() / size_.height);
    // The caller may go on using this painter, so the transform, hints and clip set below are
    // undone at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(rect.center() - QPointF(size_.width * scale, size_.height * scale) / 2);
    painter.scale(scale, scale);
    // An image holds only what falls inside it.
    painter.setClipRect(QRectF(0, 0, size_.width, size_.height), Qt::IntersectClip);
    QtCanvas canvas(painter, size_.height);
    drawing_(canvas);
    painter.restore();
}

void QtIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) {
    if (painter) draw(*painter, rect);
}

QSize QtIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    if (!(size_.width > 0 && size_.height > 0)) return {};
    return QSizeF(size_.width, size_.height).scaled(QSizeF(size), Qt::KeepAspectRatio).toSize();
}

QImage QtIconEngine::render(const QSize& pixels) const {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new image's memory is uninitialised, and the drawing need not cover it all.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

QPixmap QtIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State) {
    if (size.isEmpty()) return {};
    return QPixmap::fromImage(render(size));
}

QPixmap QtIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) {
    QPixmap drawn = pixmap(size, mode, state);
    // The size is already in pixels, so the scale only labels the result: 32 pixels at scale 2
    // show as 16 points.
    if (scale > 0) drawn.setDevicePixelRatio(scale);
    return drawn;
}

QList<QSize> QtIconEngine::availableSizes(QIcon::Mode, QIcon::State) {
    QList<QSize> sizes;
    for (int side : iconSides) sizes.append(actualSize(QSize(side, side), QIcon::Normal, QIcon::Off));
    return sizes;
}

QString QtIconEngine::key() const { return QStringLiteral("MaskwellDrawnIcon"); }

QIconEngine* QtIconEngine::clone() const { return new QtIconEngine(drawing_, size_); }

}  // namespace platform::qt
