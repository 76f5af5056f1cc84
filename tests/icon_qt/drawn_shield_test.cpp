#include <gtest/gtest.h>

#include <QPainter>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "qt_desktop.h"

namespace {

constexpr int shieldRed = 89, shieldGreen = 219, shieldBlue = 235;
constexpr int interiorAlpha = 64;  // 0.25 of 255
// Interior, outline and letters each round the premultiplied channel once,
// and reading the pixel back rounds again.
constexpr double channelRounding = 2.0;

// A point of the image in points, y down, and the opacity expected there.
struct Probe {
    std::string what;
    double x, y;
    int minAlpha, maxAlpha;
};

// Reading a probe floors point times scale, so (17.75, 0.25) is pixel (17, 0) at scale 1 and (35,
// 0) at scale 2. Interior probes accept alpha 61 to 67, and edge probes a wide range because
// anti-aliasing may cover the sampled pixel just partly.
const std::vector<Probe> probes = {
    {"top left corner", 0.25, 0.25, 0, 0},
    {"top right corner", 17.75, 0.25, 0, 0},
    {"bottom left corner", 0.25, 17.75, 0, 0},
    {"bottom right corner", 17.75, 17.75, 0, 0},
    {"beside the right side", 17.5, 7, 0, 0},
    {"beside the point", 3, 15, 0, 0},
    {"interior below the top", 9, 5.5, interiorAlpha - 3, interiorAlpha + 3},
    {"interior on the left", 5, 6.5, interiorAlpha - 3, interiorAlpha + 3},
    {"interior on the right", 13, 6.5, interiorAlpha - 3, interiorAlpha + 3},
    {"right outline", 15.75, 7, 180, 255},
    {"left outline", 2, 7, 180, 255},
    {"top of the bar", 9, 8.25, 250, 255},
    {"bottom of the bar", 9, 9.25, 250, 255},
    {"bar's left end", 6.5, 8.75, 250, 255},
    {"bar's right end", 11.5, 8.75, 250, 255},
    {"the point", 9, 15.5, 250, 255},
};

class DrawnShieldOnQt : public ::testing::TestWithParam<double> {
protected:
    // Members are initialised in the order of their declaration, so `image` has to stay declared
    // before `icon`, which is made from it.
    DrawnShieldOnQt() : image(AppDelegate().drawFallbackShield()), icon(iconOf(*image)) {}

    std::unique_ptr<platform::Image> image;
    QIcon icon;
};

TEST_P(DrawnShieldOnQt, HasItsShapeAtEighteenPoints) {
    const double scale = GetParam();
    const Rendering shield = render(icon, 18, scale);
    // Guards the probes below: they would land on other parts of the shield if the pixmap had
    // another size than 18 or 36 pixels a side.
    ASSERT_EQ(shield.pixels.size(), QSize(int(18 * scale), int(18 * scale)));
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_GE(shield.alphaAt(probe.x, probe.y), probe.minAlpha);
        EXPECT_LE(shield.alphaAt(probe.x, probe.y), probe.maxAlpha);
    }
}

TEST_P(DrawnShieldOnQt, IsInTheShieldColourAlone) {
    const Rendering shield = render(icon, 18, GetParam());
    EXPECT_FALSE(icon.isMask());
    for (int y = 0; y < shield.pixels.height(); ++y)
        for (int x = 0; x < shield.pixels.width(); ++x) {
            const QRgb pixel = shield.pixels.pixel(x, y);
            const double alpha = qAlpha(pixel) / 255.0;
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            ASSERT_NEAR(qRed(pixel), shieldRed * alpha, channelRounding);
            ASSERT_NEAR(qGreen(pixel), shieldGreen * alpha, channelRounding);
            ASSERT_NEAR(qBlue(pixel), shieldBlue * alpha, channelRounding);
        }
}

TEST_P(DrawnShieldOnQt, HasLettersInTheLowerHalfOnly) {
    const Rendering shield = render(icon, 18, GetParam());
    // One pixel expressed in points, so that the loops visit each pixel of their area once.
    const double step = 1 / GetParam();
    int letterPixels = 0, pixelsBelowTheBar = 0;
    for (double y = 10.5; y < 13.5; y += step)
        for (double x = 5; x < 14; x += step, ++pixelsBelowTheBar) letterPixels += shield.alphaAt(x, y) > 128;
    // At scale 1 the loops see 3 rows of 9 pixels, 27 in all, so at least 7 must be mostly opaque;
    // at scale 2 it is 28 of 108.
    EXPECT_GT(letterPixels, pixelsBelowTheBar / 4);
    for (double y = 5; y < 7; y += step)
        for (double x = 4; x < 14; x += step) {
            SCOPED_TRACE(testing::Message() << "point " << x << ", " << y);
            // Above the bar nothing may be denser than the interior fill, so a letter or a stray
            // line reaching up there fails.
            ASSERT_LE(shield.alphaAt(x, y), interiorAlpha + 3);
        }
}

INSTANTIATE_TEST_SUITE_P(Scales, DrawnShieldOnQt, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "x"; });

// An outline 1.5 points wide covers whole pixels only when drawn at the
// screen's own resolution; a smaller bitmap scaled up would blur it.
bool hasOpaqueOutline(const Rendering& shield) {
    // Steps one pixel at a time across the right outline, level with the "right outline" probe;
    // scale 2 samples x at 15, 15.5, 16 and 16.5.
    for (double x = 15; x < 17; x += 1 / shield.scale)
        if (shield.alphaAt(x, 7) == 255) return true;
    return false;
}

TEST(DrawnShieldOnQtScreens, IsDrawnAtTheScreensResolution) {
    const QIcon icon = iconOf(*AppDelegate().drawFallbackShield());
    EXPECT_FALSE(hasOpaqueOutline(render(icon, 18, 1)));
    EXPECT_TRUE(hasOpaqueOutline(render(icon, 18, 2)));
    EXPECT_TRUE(hasOpaqueOutline(render(icon, 18, 3)));
}

// What a StatusNotifierItem panel reads: a pixmap for each size on offer.
TEST(DrawnShieldOnQtScreens, OffersPixmapsDrawnAtEachPanelSize) {
    const QIcon icon = iconOf(*AppDelegate().drawFallbackShield());
    const QList<QSize> sizes = icon.availableSizes();
    for (int side : {16, 22, 24, 32, 48, 64}) EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.width());
        // The width over 18 serves as the scale, so the probes stay in points: at 48 pixels, y 5.5
        // falls in row 14.
        const Rendering shield{icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                               size.width() / 18.0};
        ASSERT_EQ(shield.pixels.size(), size);
        EXPECT_EQ(shield.alphaAt(0.25, 0.25), 0);
        EXPECT_NEAR(shield.alphaAt(9, 5.5), interiorAlpha, 3);
        EXPECT_GE(shield.alphaAt(9, 8.75), 250);
        // At 24 pixels the outline is 1.5 * 24 / 18 = 2 pixels wide and fills a whole pixel
        // wherever its edges fall; at 22 it is about 1.83 and might not.
        if (size.width() >= 24) {
            EXPECT_TRUE(hasOpaqueOutline(shield));
        }
    }
}

// An XEmbed tray paints the icon into its own window, at the window's size and scale.
TEST(DrawnShieldOnQtScreens, PaintsIntoAnXEmbedWindowAtItsScale) {
    const QIcon icon = iconOf(*AppDelegate().drawFallbackShield());
    QImage window(44, 44, QImage::Format_ARGB32_Premultiplied);
    // Makes the 44 pixels count as 22 points, so the 22 by 22 rectangle painted below fills the
    // window.
    window.setDevicePixelRatio(2);
    window.fill(Qt::transparent);
    {
        // The block ends the painter before the image is changed and read.
        QPainter painter(&window);
        icon.paint(&painter, QRect(0, 0, 22, 22));
    }
    window.setDevicePixelRatio(1);
    const QImage drawnAtFortyFourPixels = icon.pixmap(QSize(44, 44), 1.0).toImage().convertToFormat(window.format());
    EXPECT_EQ(window, drawnAtFortyFourPixels);
    EXPECT_TRUE(hasOpaqueOutline({window, 44 / 18.0}));
}

}  // namespace
