// maskwell-e2e-reference-menu X Y TITLE...: pops up a plain QMenu with these
// entries ("-" for a separator) with its corner at X,Y, and keeps it open
// until stdin closes. A test compares its pixels with the tray's menu: Qt
// draws both alike, so equal pixels mean equal titles, as shown to the user.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList words = QCoreApplication::arguments().mid(1);
    if (words.size() < 3) {
        std::fputs("usage: maskwell-e2e-reference-menu X Y TITLE...\n", stderr);
        return 2;
    }
    QMenu menu;
    for (const QString& title : words.mid(2)) {
        if (title == QLatin1String("-")) {
            menu.addSeparator();
            continue;
        }
        // As the tray shows a title: no '&' becomes a mnemonic.
        QString text = title;
        menu.addAction(text.replace(u'&', QStringLiteral("&&")));
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char chunk[256];
        if (::read(STDIN_FILENO, chunk, sizeof chunk) <= 0) QCoreApplication::quit();
    });
    menu.popup(QPoint(words[0].toInt(), words[1].toInt()));
    return QApplication::exec();
}
