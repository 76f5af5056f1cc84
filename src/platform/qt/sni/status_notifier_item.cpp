#include "platform/qt/sni/status_notifier_item.h"

#include <QCoreApplication>

namespace platform::qt {

StatusNotifierItem::StatusNotifierItem(Click click) : click_(std::move(click)) {
    registerDBusTrayTypes();
    // Whether or not a panel ever asks for this tray's folder, the ones killed trays left go.
    ThemedIconFolder::removeLeftFolders();
}

QString StatusNotifierItem::id() const { return QCoreApplication::applicationName(); }

void StatusNotifierItem::setIcon(const QIcon& icon) {
    if (!made_) {
        if (icon.cacheKey() == icon_.cacheKey()) return;
        icon_ = icon;
        Q_EMIT NewIcon();
        return;
    }
    IconPixmapList pixmaps = iconPixmapsOf(icon);
    icon_ = icon;
    if (pixmaps == pixmaps_) return;
    pixmaps_ = std::move(pixmaps);
    // A new folder for new pixels: a panel may keep what it loaded from a path it has seen.
    themed_ = ThemedIconFolder::write(pixmaps_);
    Q_EMIT NewIcon();
}

void StatusNotifierItem::makePixmaps() const {
    if (made_) return;
    made_ = true;
    pixmaps_ = iconPixmapsOf(icon_);
    themed_ = ThemedIconFolder::write(pixmaps_);
}

QString StatusNotifierItem::iconThemePath() const {
    makePixmaps();
    return themed_ && themedOffered_ ? themed_->path() : QString();
}

QString StatusNotifierItem::iconName() const {
    makePixmaps();
    return themed_ && themedOffered_ ? ThemedIconFolder::iconName() : QString();
}

IconPixmapList StatusNotifierItem::iconPixmap() const {
    makePixmaps();
    return pixmaps_;
}

void StatusNotifierItem::setThemedIconOffered(bool offered) {
    if (offered == themedOffered_) return;
    themedOffered_ = offered;
    if (themed_) Q_EMIT NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& toolTip) {
    if (toolTip == toolTip_) return;
    toolTip_ = toolTip;
    Q_EMIT NewToolTip();
}

void StatusNotifierItem::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    Q_EMIT NewStatus(status());
}

void StatusNotifierItem::setMenu(const QString& path) { menu_ = path; }

void StatusNotifierItem::clicked(int x, int y) {
    // A panel that knows no position, as on a keyboard activation, sends 0,0.
    click_(x == 0 && y == 0 ? std::nullopt : std::optional<QPoint>(QPoint(x, y)));
}

void StatusNotifierItem::Activate(int x, int y) { clicked(x, y); }
void StatusNotifierItem::ContextMenu(int x, int y) { clicked(x, y); }
void StatusNotifierItem::SecondaryActivate(int x, int y) { clicked(x, y); }
void StatusNotifierItem::Scroll(int, const QString&) {}

}  // namespace platform::qt
