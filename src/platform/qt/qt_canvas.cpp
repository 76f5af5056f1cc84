/*
 * Turns y-up drawing calls into painter calls. Paths collect points that are already flipped and
 * touch the painter only when filled or stroked, with the colours the canvas has at that moment.
 * Text becomes a filled path too, from glyph outlines laid out large and shrunk. A path refers to
 * its canvas and the canvas to its painter, so a path must not be used after either is gone.
 */
#include "platform/qt/qt_canvas.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <algorithm>

namespace platform::qt {

namespace {

class QtBezierPath final : public BezierPath {
public:
    // With the winding rule, overlapping parts that run the same way stay filled; Qt's default
    // odd-even rule would leave a hole there.
    explicit QtBezierPath(QtCanvas& canvas) : canvas_(canvas) { path_.setFillRule(Qt::WindingFill); }

    void setLineWidth(double width) override { lineWidth_ = width; }
    void moveToPoint(Point point) override { path_.moveTo(canvas_.flipped(point)); }
    void lineToPoint(Point point) override { path_.lineTo(canvas_.flipped(point)); }
    void curveToPoint(Point endPoint, Point controlPoint1, Point controlPoint2) override {
        // Qt takes the control points first and the end point last, unlike the parameters here.
        path_.cubicTo(canvas_.flipped(controlPoint1), canvas_.flipped(controlPoint2), canvas_.flipped(endPoint));
    }
    void closePath() override { path_.closeSubpath(); }
    void fill() override { canvas_.painter().fillPath(path_, canvas_.fillColor()); }
    void stroke() override {
        canvas_.painter().strokePath(path_, QPen(canvas_.strokeColor(), lineWidth_, Qt::SolidLine, Qt::FlatCap,
                                                 Qt::MiterJoin));
    }

    QPainterPath& path() { return path_; }

private:
    QtCanvas& canvas_;
    QPainterPath path_;
    double lineWidth_ = 1.0;
};

// Glyphs are laid out this many times too large and scaled down: font sizes
// are whole pixels, and the letters must be exactly as large at every scale.
constexpr double glyphDetail = 64;

QFont detailedFont(const Font& font) {
    QFont qfont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    qfont.setWeight(font.weight == FontWeight::bold ? QFont::Bold : QFont::Normal);
    // A 13 point font is laid out at 832 pixels. Qt refuses a pixel size of zero or less, hence
    // the lower limit of 1.
    qfont.setPixelSize(std::max(1, qRound(font.pointSize * glyphDetail)));
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

}  // namespace

QtCanvas::QtCanvas(QPainter& painter, double height) : painter_(painter), height_(height) {}

std::unique_ptr<BezierPath> QtCanvas::bezierPath() { return std::make_unique<QtBezierPath>(*this); }

std::unique_ptr<BezierPath> QtCanvas::bezierPathWithRoundedRect(Rect rect, double xRadius, double yRadius) {
    auto path = std::make_unique<QtBezierPath>(*this);
    // In y-up space the top edge is the greatest y. On a canvas 20 high, a rectangle from y 2 to
    // 12 starts at 8 and reaches down to 18.
    const QPointF topLeft = flipped({rect.origin.x, rect.maxY()});
    path->path().addRoundedRect(QRectF(topLeft, QSizeF(rect.size.width, rect.size.height)), xRadius, yRadius);
    return path;
}

void QtCanvas::drawAtPoint(const std::string& text, Point point, const StringAttributes& attributes) {
    const QFont font = detailedFont(attributes.font);
    QPainterPath glyphs;
    glyphs.addText(0, 0, font, QString::fromUtf8(text.data(), qsizetype(text.size())));
    // The point is the bottom of the line box; the baseline lies the descent above it.
    const double descent = QFontMetricsF(font).descent() / glyphDetail;
    // On a canvas 20 high, text at y 2 with a descent of 3 has its baseline at 15, counted from
    // the top.
    const QPointF baseline = flipped({point.x, point.y + descent});
    QTransform toCanvas;
    // Qt applies the later call first: glyphs are shrunk, then moved, so the offset itself is not
    // divided by the detail factor.
    toCanvas.translate(baseline.x(), baseline.y());
    toCanvas.scale(1 / glyphDetail, 1 / glyphDetail);
    painter_.fillPath(toCanvas.map(glyphs), qColor(attributes.foregroundColor));
}

}  // namespace platform::qt
