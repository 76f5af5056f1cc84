#pragma once

#include <QIcon>
#include <QImage>
#include <filesystem>
#include <memory>

#include "platform/canvas.h"
#include "platform/image.h"

namespace platform::qt {

// An image held as pixels, shown at its size in points; or one made by a
// drawing, which its icon draws afresh at every pixel size it is shown at.
class QtImage final : public Image {
public:
    QtImage(QImage pixels, Size size);

    // Absent when the file is missing or holds nothing Qt can read.
    static std::unique_ptr<QtImage> fromFile(const std::filesystem::path& path);
    // Transparent, with pixelsPerPoint pixels along each point.
    static std::unique_ptr<QtImage> transparent(Size size, double pixelsPerPoint);
    // The drawing's space is that size; the pixels are a rendering of it.
    static std::unique_ptr<QtImage> drawn(Size size, Drawing drawing, double pixelsPerPoint);

    Size size() const override { return size_; }
    void setSize(Size size) override { size_ = size; }
    bool isTemplate() const override { return template_; }
    void setTemplate(bool isTemplate) override { template_ = isTemplate; }

    QImage& pixels() { return pixels_; }
    const QImage& pixels() const { return pixels_; }
    QIcon icon() const;

private:
    QImage pixels_;
    Size size_;
    bool template_ = false;
    QIcon drawnIcon_;
};

}  // namespace platform::qt
