/*
 * Installs the Qt desktop as the global `app` around the whole test run, and gives tests the way
 * from a platform image to its QIcon and on to pixels addressed in points.
 */
#include "qt_desktop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/app_delegate.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_image.h"

namespace {

class QtDesktop : public ::testing::Environment {
public:
    void SetUp() override { app = platform::qt::makeApplication(argc_, argv_, AppDelegate::tickInterval); }
    void TearDown() override { app.reset(); }

private:
    // Members, since Qt needs argc and argv to stay valid as long as the application lives.
    int argc_ = 1;
    char name_[14] = "icon_qt_tests";
    char* argv_[2] = {name_, nullptr};
};

// Registered during static initialisation, ahead of RUN_ALL_TESTS; GoogleTest takes ownership.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtDesktop);

}  // namespace

QIcon iconOf(const platform::Image& image) { return dynamic_cast<const platform::qt::QtImage&>(image).icon(); }

QRgb Rendering::at(double x, double yDown) const {
    return pixels.pixel(int(std::floor(x * scale)), int(std::floor(yDown * scale)));
}

Rendering render(const QIcon& icon, double points, double scale) {
    const QPixmap pixmap = icon.pixmap(QSize(int(points), int(points)), scale);
    return {pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), scale};
}
