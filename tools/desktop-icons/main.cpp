// Writes the drawn shield as the tray's application icon, one PNG a size
// under <folder>/hicolor/<n>x<n>/apps/, for the desktop entry installed with
// the tray: a desktop names a window's application and icon from it.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <array>
#include <cstdio>

#include "icon/icon_candidates.h"
#include "icon/shield_drawing.h"
#include "platform/qt/qt_icon_engine.h"

namespace {

// The sizes the hicolor theme lists for application icons that a top bar, a dock or a window list draws.
constexpr std::array<int, 8> sizes = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER NAME\n", argv[0]);
        return 2;
    }
    // Drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int toolkitArgc = 1;
    const QGuiApplication application(toolkitArgc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const platform::qt::QtIconEngine shield(icon::drawShield, icon::iconSize);
    for (const int size : sizes) {
        const QString apps = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(apps) || !shield.render(QSize(size, size)).save(apps + '/' + name + ".png", "PNG")) {
            std::fprintf(stderr, "%s: cannot write the %d px icon in %s\n", argv[0], size, qPrintable(apps));
            return 1;
        }
    }
    return 0;
}
