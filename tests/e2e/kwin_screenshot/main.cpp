// Writes a screenshot of KWin's whole workspace to standard output as a
// binary PPM: KWin's ScreenShot2 interface hands the pixels over a pipe.
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QImage>
#include <QVariantMap>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 1;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                       QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
    call << QVariantMap() << QVariant::fromValue(QDBusUnixFileDescriptor(pipeEnds[1]));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    close(pipeEnds[1]);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::fprintf(stderr, "CaptureWorkspace: %s\n", qPrintable(reply.errorMessage()));
        return 1;
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    // Read to the image's size: the message still holds a copy of the write end, so no end of file comes.
    QByteArray pixels;
    char chunk[65536];
    for (ssize_t got; pixels.size() < qsizetype(stride) * height && (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        pixels.append(chunk, got);
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    if (width <= 0 || height <= 0 || pixels.size() < qsizetype(stride) * height) {
        std::fprintf(stderr, "CaptureWorkspace gave %dx%d, %lld bytes\n", width, height, qlonglong(pixels.size()));
        return 1;
    }
    const QImage image = QImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height, stride, format)
                             .convertToFormat(QImage::Format_RGB888);
    std::printf("P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; ++y) std::fwrite(image.constScanLine(y), 1, size_t(width) * 3, stdout);
    return 0;
}
