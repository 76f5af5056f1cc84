/*
 * Makes images from a file, blank, or from a drawing, and turns them into icons. Sizes are in
 * points, tied to the pixels by a device pixel ratio. A drawn image keeps both a rendering and an
 * icon that can draw itself again, and the icon is preferred when one is asked for.
 */
#include "platform/qt/qt_image.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "platform/qt/qt_icon_engine.h"

namespace platform::qt {

QtImage::QtImage(QImage pixels, Size size) : pixels_(std::move(pixels)), size_(size) {}

std::unique_ptr<QtImage> QtImage::fromFile(const std::filesystem::path& path) {
    // The reader would try every image-format plugin on a name that is not there.
    std::error_code error;
    // With an error code passed in, a path that cannot be examined counts as missing instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    QImageReader reader(QFile::decodeName(path.c_str()));
    QImage pixels = reader.read();
    if (pixels.isNull()) return nullptr;
    const double ratio = pixels.devicePixelRatio();
    const Size size{pixels.width() / ratio, pixels.height() / ratio};
    return std::make_unique<QtImage>(std::move(pixels), size);
}

std::unique_ptr<QtImage> QtImage::transparent(Size size, double pixelsPerPoint) {
    if (!(pixelsPerPoint > 0)) pixelsPerPoint = 1;
    // Rounded up so that no part of a point is cut off: 16.5 points at ratio 1.5 need 24.75 pixels
    // and get 25. A negative size gives 0.
    const int width = std::max(0, int(std::ceil(size.width * pixelsPerPoint)));
    const int height = std::max(0, int(std::ceil(size.height * pixelsPerPoint)));
    QImage pixels(width, height, QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(pixelsPerPoint);
    pixels.fill(Qt::transparent);
    return std::make_unique<QtImage>(std::move(pixels), size);
}

std::unique_ptr<QtImage> QtImage::drawn(Size size, Drawing drawing, double pixelsPerPoint) {
    auto image = transparent(size, pixelsPerPoint);
    auto engine = std::make_unique<QtIconEngine>(std::move(drawing), size);
    // The blank image settles the pixel size and ratio; its pixels are then replaced by the
    // rendering.
    QImage rendering = engine->render(image->pixels_.size());
    rendering.setDevicePixelRatio(image->pixels_.devicePixelRatio());
    image->pixels_ = std::move(rendering);
    // The icon takes ownership of the engine, hence the release.
    image->drawnIcon_ = QIcon(engine.release());
    return image;
}

QIcon QtImage::icon() const {
    if (!drawnIcon_.isNull()) return drawnIcon_;
    QPixmap pixmap = QPixmap::fromImage(pixels_);
    // Uses the current size, which may have been set since loading: 64 pixels shown at 32 points
    // give a ratio of 2.
    if (size_.width > 0) pixmap.setDevicePixelRatio(pixels_.width() / size_.width);
    return QIcon(pixmap);
}

}  // namespace platform::qt
