#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

namespace platform::qt {

// Keeps from Qt an XEmbed tray's announcement (the MANAGER client message)
// that repeats one from the tray the icon is docked in. Qt answers every
// announcement by destroying its docked icon and docking a new one, and that
// new one is now and then never docked: polybar announces itself a second
// time a moment after it starts, and the icon was missing from it after a few
// starts in a hundred. An announcement from any other program, or one that
// comes while the icon is not docked, goes on to Qt.
class TrayAnnouncements final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

// Whether two X windows belong to one client: the server hands each client
// ids from a base of its own, the bits outside `idMask`.
constexpr bool sameClient(unsigned windowA, unsigned windowB, unsigned idMask) {
    return windowA != 0 && windowB != 0 && (windowA & ~idMask) == (windowB & ~idMask);
}

}  // namespace platform::qt
