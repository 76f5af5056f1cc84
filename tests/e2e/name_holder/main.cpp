// maskwell-e2e-name-holder NAME: owns NAME on the session bus, as a process
// that wants the panel entry of another would. Says "owned UNIQUE-NAME" on
// stdout once it does ("failed" if it cannot), and ends when stdin closes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) return 2;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.registerService(arguments[1])) {
        std::puts("failed");
        return 1;
    }
    std::printf("owned %s\n", qPrintable(bus.baseService()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char chunk[256];
        if (::read(STDIN_FILENO, chunk, sizeof chunk) > 0) return;
        input.setEnabled(false);
        QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
