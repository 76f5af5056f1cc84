#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

#include "platform/image.h"

// The tray's global application is the Qt desktop for the whole test program.

// What the status item would show for the image.
QIcon iconOf(const platform::Image& image);

// An icon's pixels for a size in points on a screen of that scale, read back
// at points in the image's own y-down space.
struct Rendering {
    QImage pixels;  // premultiplied
    double scale = 1;

    QRgb at(double x, double yDown) const;
    int alphaAt(double x, double yDown) const { return qAlpha(at(x, yDown)); }
};

Rendering render(const QIcon& icon, double points, double scale);
