#pragma once

#include <QIcon>
#include <QImage>
#include <filesystem>
#include <memory>

#include "platform/image.h"

namespace platform::qt {

// An image held as pixels, shown at its size in points.
class QtImage final : public Image {
public:
    QtImage(QImage pixels, Size size);

    // Absent when the file is missing or holds nothing Qt can read.
    static std::unique_ptr<QtImage> fromFile(const std::filesystem::path& path);
    // Transparent, with pixelsPerPoint pixels along each point.
    static std::unique_ptr<QtImage> transparent(Size size, double pixelsPerPoint);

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
};

}  // namespace platform::qt
