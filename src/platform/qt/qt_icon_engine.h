#pragma once

#include <QIconEngine>

#include "platform/canvas.h"
#include "platform/geometry.h"

namespace platform::qt {

// An icon that keeps its drawing and runs it again for each pixel size and
// scale it is asked for, so it is sharp in an XEmbed tray, in the pixmaps a
// StatusNotifierItem panel reads and on any screen.
class QtIconEngine final : public QIconEngine {
public:
    QtIconEngine(Drawing drawing, Size size);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine* clone() const override;

    // The drawing at that many pixels, transparent around it.
    QImage render(const QSize& pixels) const;

private:
    void draw(QPainter& painter, const QRectF& rect) const;

    Drawing drawing_;
    Size size_;
};

}  // namespace platform::qt
