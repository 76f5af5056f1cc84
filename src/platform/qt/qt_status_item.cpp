#include "platform/qt/qt_status_item.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "platform/qt/qt_image.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/screen_coordinates.h"

namespace platform::qt {

QPoint QtIconView::globalPosition(Point location) const {
    const QRect geometry = icon_.geometry();
    if (geometry.isEmpty()) return QCursor::pos();
    return geometry.bottomLeft() + QPoint(qRound(location.x), 1 - qRound(location.y));
}

std::optional<Screen> QtIconWindow::screen() const {
    const QRect geometry = icon_.geometry();
    if (geometry.isEmpty()) return std::nullopt;
    const QScreen* screen = QGuiApplication::screenAt(geometry.center());
    if (!screen) return std::nullopt;
    return screenOf(*screen);
}

QtStatusButton::QtStatusButton(QtStatusItem& item) : item_(item), window_(item.trayIcon()) {}

void QtStatusButton::setImage(std::unique_ptr<Image> image) {
    image_ = std::move(image);
    const auto* qtImage = dynamic_cast<const QtImage*>(image_.get());
    item_.showIcon(qtImage ? qtImage->icon() : QIcon());
}

void QtStatusButton::setToolTip(std::string toolTip) {
    item_.trayIcon().setToolTip(QString::fromUtf8(toolTip.data(), qsizetype(toolTip.size())));
}

void QtStatusButton::performClick() {
    if (QtMenu* menu = item_.qtMenu()) menu->openAndWait(menu->positionBeside(item_.anchor()));
}

Window* QtStatusButton::window() { return window_.screen() ? &window_ : nullptr; }

QtStatusItem::QtStatusItem() : trayIcon_(std::make_unique<QSystemTrayIcon>()), button_(*this) {
    QObject::connect(trayIcon_.get(), &QSystemTrayIcon::activated, trayIcon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
}

QtStatusItem::~QtStatusItem() {
    if (!QCoreApplication::instance()) (void)trayIcon_.release();
}

void QtStatusItem::setVisible(bool visible) {
    wantsVisible_ = visible;
    // Qt warns about an icon shown without an image; a clear one keeps the menu reachable until the image comes.
    if (visible && trayIcon_->icon().isNull()) {
        QPixmap clear(22, 22);
        clear.fill(Qt::transparent);
        trayIcon_->setIcon(QIcon(clear));
    }
    trayIcon_->setVisible(visible);
}

void QtStatusItem::showIcon(const QIcon& icon) {
    trayIcon_->setIcon(icon);
    if (wantsVisible_ && !trayIcon_->isVisible()) trayIcon_->setVisible(true);
}

void QtStatusItem::setMenu(std::shared_ptr<Menu> menu) {
    menu_ = std::move(menu);
    qtMenu_ = dynamic_cast<QtMenu*>(menu_.get());
    // As the context menu Qt exports it to a StatusNotifierItem panel and opens it on an XEmbed right click.
    trayIcon_->setContextMenu(qtMenu_ ? &qtMenu_->qmenu() : nullptr);
}

QRect QtStatusItem::anchor() const {
    const QRect geometry = trayIcon_->geometry();
    // A StatusNotifierItem panel tells nothing of where the icon is; the click was at the cursor.
    return geometry.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : geometry;
}

void QtStatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    if (!qtMenu_ || reason == QSystemTrayIcon::Unknown) return;
    // A right click on an XEmbed icon has opened it already; open() leaves an open menu alone.
    qtMenu_->open(qtMenu_->positionBeside(anchor()));
}

std::unique_ptr<StatusItem> QtStatusBar::statusItemWithLength(double) { return std::make_unique<QtStatusItem>(); }

}  // namespace platform::qt
