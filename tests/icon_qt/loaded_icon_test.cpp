#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "app/app_delegate.h"
#include "qt_desktop.h"
#include "support/png_file.h"

namespace {

const support::Rgba red{255, 0, 0, 255};
const support::Rgba blue{0, 0, 255, 255};

// Red on the left half, blue on the right: the edge stays sharp only where the
// file's own pixels are used.
std::string halvedPng(int side) {
    return support::pngBytes(side, side, [side](int x, int) { return x < side / 2 ? red : blue; });
}

// Within the rounding of a smooth scaling; a blurred edge is a quarter off.
bool isNear(QRgb pixel, QRgb expected) {
    const auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
    return close(qRed(pixel), qRed(expected)) && close(qGreen(pixel), qGreen(expected)) &&
           close(qBlue(pixel), qBlue(expected)) && close(qAlpha(pixel), qAlpha(expected));
}

struct LoadedCase {
    int side;  // of the file, in pixels
    double scale;
};

void PrintTo(const LoadedCase& c, std::ostream* out) { *out << c.side << " pixels at " << c.scale << "x"; }

class LoadedIconOnQt : public ::testing::TestWithParam<LoadedCase> {
protected:
    QTemporaryDir folder;
};

TEST_P(LoadedIconOnQt, IsShownAtEighteenPointsFromTheFilesOwnPixels) {
    const auto [side, scale] = GetParam();
    const auto file = std::filesystem::path(folder.path().toStdString()) / "tray-shield.png";
    ASSERT_TRUE(support::writeFile(file, halvedPng(side)));
    const auto image = app->imageWithContentsOfFile(file);
    ASSERT_TRUE(image);
    // As the lookup does with a file it found.
    image->setSize({18, 18});
    image->setTemplate(false);
    const QIcon icon = iconOf(*image);
    EXPECT_FALSE(icon.isMask());

    const QPixmap shown = icon.pixmap(QSize(18, 18), scale);
    const int pixels = int(18 * scale);
    EXPECT_EQ(shown.size(), QSize(pixels, pixels));
    EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(18, 18));
    const QImage content = shown.toImage();
    for (int y : {0, pixels / 2, pixels - 1}) {
        EXPECT_TRUE(isNear(content.pixel(pixels / 2 - 1, y), qRgb(255, 0, 0))) << y;
        EXPECT_TRUE(isNear(content.pixel(pixels / 2, y), qRgb(0, 0, 255))) << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadedIconOnQt,
                         ::testing::Values(LoadedCase{36, 1}, LoadedCase{36, 2}, LoadedCase{64, 1}, LoadedCase{64, 2}),
                         [](const auto& info) {
                             return std::to_string(info.param.side) + "pixelsAt" +
                                    std::to_string(int(info.param.scale)) + "x";
                         });

}  // namespace
