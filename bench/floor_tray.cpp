// The floor for a Qt tray: one tray icon with a nine-entry menu and nothing
// else. With --refill-every-3s it also refills that menu every 3 s, the floor
// for a tray that ticks, without any network. The icon is the one floorIcon()
// of the program gives.

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <cstring>

#include "floor_icon.h"

namespace {

constexpr std::array<const char*, 9> titles{
    "Pause Masking",
    "Settings\u2026",
    "Preview Mask (2s)\u2026",
    nullptr,
    "Set Up OBS Scenes\u2026",
    "Run OBS Credential Probe\u2026",
    "Request Screen Recording\u2026",
    nullptr,
    "Quit Maskwell",
};

void fill(QMenu& menu) {
    menu.clear();
    for (const char* title : titles) {
        if (title)
            menu.addAction(QString::fromUtf8(title));
        else
            menu.addSeparator();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool refills = argc > 1 && std::strcmp(argv[1], "--refill-every-3s") == 0;
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    fill(menu);
    QSystemTrayIcon icon(floorIcon());
    icon.setContextMenu(&menu);
    icon.show();

    QTimer tick;
    if (refills) {
        QObject::connect(&tick, &QTimer::timeout, &menu, [&menu] { fill(menu); });
        tick.start(3000);
    }
    return QApplication::exec();
}
