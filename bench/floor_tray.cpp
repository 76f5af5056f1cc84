// The floor for a Qt tray: one tray icon with a nine-entry menu and nothing
// else. With --refill-every-3s it also refills that menu every 3 s, the floor
// for a tray that ticks, without any network; with --get-every-3s each such
// tick first GETs "/health" and "/tray/status" from 127.0.0.1:3036 on plain
// blocking sockets on the main thread, the connections kept, the floor for a
// tray's two requests a tick. The icon is the one floorIcon() of the program
// gives.

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <array>
#include <cstring>

#include "floor_icon.h"
#include "raw_status_get.h"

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
    const bool gets = argc > 1 && std::strcmp(argv[1], "--get-every-3s") == 0;
    const bool refills = gets || (argc > 1 && std::strcmp(argv[1], "--refill-every-3s") == 0);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    fill(menu);
    QSystemTrayIcon icon(floorIcon());
    icon.setContextMenu(&menu);
    icon.show();

    constexpr int servicePort = 3036;
    // The query tells the service's log these from the tray's, which counts its ticks by its probes.
    bench::RawStatusGet health(servicePort, "/health?floor");
    bench::RawStatusGet status(servicePort, "/tray/status?floor");
    QTimer tick;
    if (refills) {
        QObject::connect(&tick, &QTimer::timeout, &menu, [&menu, &health, &status, gets] {
            if (gets) {
                health.perform();
                status.perform();
            }
            fill(menu);
        });
        tick.start(3000);
    }
    return QApplication::exec();
}
