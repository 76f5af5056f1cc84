#pragma once

#include <QColor>
#include <QPainter>
#include <memory>
#include <string>

#include "platform/canvas.h"

namespace platform::qt {

// Draws on a painter whose y axis points down: the canvas's y-up points are
// flipped within an image `height` points high. Text and paths both follow
// the painter's transform, so one drawing serves every pixel size.
class QtCanvas final : public Canvas {
public:
    QtCanvas(QPainter& painter, double height);

    void setFill(Color color) override { fill_ = qColor(color); }
    void setStroke(Color color) override { stroke_ = qColor(color); }
    std::unique_ptr<BezierPath> bezierPath() override;
    std::unique_ptr<BezierPath> bezierPathWithRoundedRect(Rect rect, double xRadius, double yRadius) override;
    void drawAtPoint(const std::string& text, Point point, const StringAttributes& attributes) override;

    QPointF flipped(Point point) const { return {point.x, height_ - point.y}; }
    QPainter& painter() { return painter_; }
    const QColor& fillColor() const { return fill_; }
    const QColor& strokeColor() const { return stroke_; }

    // Calibrated RGB components taken as plain RGB.
    static QColor qColor(Color color) {
        return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
    }

private:
    QPainter& painter_;
    double height_;
    QColor fill_ = Qt::black;
    QColor stroke_ = Qt::black;
};

}  // namespace platform::qt
