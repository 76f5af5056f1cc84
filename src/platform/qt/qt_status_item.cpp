/*
 * Shows one tray icon through whichever of two channels the desktop offers, a StatusNotifierItem
 * or an XEmbed icon, and opens its menu on a click. The item keeps the wanted visibility, image,
 * tooltip and menu itself and passes them to a channel when that channel is made, so the setters
 * work in whatever order they come. showWhereHosted() picks the channel again after changes of
 * visibility, image or host. Menu positions come from the docked icon's geometry, else from the
 * last recorded panel click, else from a fallback.
 */
#include "platform/qt/qt_status_item.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "platform/qt/placement/menu_placement.h"
#include "platform/qt/placement/screen_coordinates.h"
#include "platform/qt/qt_image.h"
#include "platform/qt/qt_menu.h"
#include "platform/qt/sni/status_notifier_export.h"
#include "platform/qt/x11/x_connection.h"
#include "platform/qt/x11/xembed_tray_icon.h"

namespace platform::qt {

QPoint QtIconView::globalPosition(Point location) const {
    const QRect geometry = item_.iconArea();
    if (geometry.isEmpty()) return QCursor::pos();
    // Flips the view's upward y. bottomLeft() is the last pixel row inside the icon, hence the 1:
    // for a 22-pixel icon at the top of the screen y = 0 gives row 22, just below it, and y = 22
    // gives row 0.
    return geometry.bottomLeft() + QPoint(qRound(location.x), 1 - qRound(location.y));
}

std::optional<Screen> QtIconWindow::screen() const {
    const QRect geometry = item_.iconArea();
    if (geometry.isEmpty()) return std::nullopt;
    // After a panel click the area is a single pixel, whose center is the click itself.
    const QScreen* screen = QGuiApplication::screenAt(geometry.center());
    if (!screen) return std::nullopt;
    return screenOf(*screen);
}

QtStatusButton::QtStatusButton(QtStatusItem& item) : item_(item), window_(item) {}

void QtStatusButton::setImage(std::unique_ptr<Image> image) {
    image_ = std::move(image);
    const auto* qtImage = dynamic_cast<const QtImage*>(image_.get());
    // No image, or one of another kind, becomes a null icon, for which showWhereHosted() puts a
    // clear one in the XEmbed tray.
    item_.showIcon(qtImage ? qtImage->icon() : QIcon());
}

void QtStatusButton::setToolTip(std::string toolTip) {
    item_.showToolTip(QString::fromUtf8(toolTip.data(), qsizetype(toolTip.size())));
}

void QtStatusButton::performClick() {
    // Returns only once the menu has closed, unlike a click on the icon, which uses open().
    // menuPosition() needs a menu, hence the check.
    if (item_.qtMenu()) item_.qtMenu()->openAndWait(item_.menuPosition());
}

Window* QtStatusButton::window() { return window_.screen() ? &window_ : nullptr; }

QtStatusItem::QtStatusItem() : button_(*this) {}

QtStatusItem::~QtStatusItem() {
    // With the application gone Qt can no longer take these objects down, so they are left to the
    // ending process.
    if (QCoreApplication::instance()) return;
    (void)trayIcon_.release();
    (void)statusNotifier_.release();
}

QSystemTrayIcon& QtStatusItem::trayIcon() {
    if (!trayIcon_) {
        // Installed before the icon exists, so the filter sees native events from the icon's
        // beginning.
        if (onX11()) QCoreApplication::instance()->installNativeEventFilter(&trayAnnouncements_);
        trayIcon_ = makeXEmbedTrayIcon();
        QObject::connect(trayIcon_.get(), &QSystemTrayIcon::activated, trayIcon_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
        trayIcon_->setToolTip(toolTip_);
        if (!icon_.isNull()) trayIcon_->setIcon(icon_);
    }
    return *trayIcon_;
}

bool QtStatusItem::hostedByPanel() const { return statusNotifier_ && statusNotifier_->hosted(); }

void QtStatusItem::setVisible(bool visible) {
    wantsVisible_ = visible;
    // Made at the first showing and kept from then on: hiding only sets the item inactive.
    if (visible && !statusNotifier_) {
        statusNotifier_ = std::make_unique<StatusNotifierExport>([this](std::optional<QPoint> at) { panelClicked(at); },
                                                                 [this] { showWhereHosted(); });
        statusNotifier_->item().setIcon(icon_);
        statusNotifier_->item().setToolTip(toolTip_);
        statusNotifier_->setMenu(qtMenu_ ? &qtMenu_->panelMenu() : nullptr);
    }
    showWhereHosted();
}

void QtStatusItem::showWhereHosted() {
    if (statusNotifier_) statusNotifier_->item().setActive(wantsVisible_);
    // Hidden means neither channel, hosted means the panel alone, and wanted but unhosted means
    // XEmbed. trayIcon() is called only in the last case, because calling it creates the icon.
    const bool xembed = wantsVisible_ && !hostedByPanel();
    if (!xembed) {
        if (trayIcon_) trayIcon_->setVisible(false);
        return;
    }
    QSystemTrayIcon& icon = trayIcon();
    // Qt warns about an icon shown without an image; a clear one keeps the menu reachable until the image comes.
    if (icon.icon().isNull()) {
        QPixmap clear(22, 22);
        clear.fill(Qt::transparent);
        icon.setIcon(QIcon(clear));
    }
    icon.setVisible(true);
}

void QtStatusItem::showIcon(const QIcon& icon) {
    icon_ = icon;
    if (statusNotifier_) statusNotifier_->item().setIcon(icon);
    if (trayIcon_) trayIcon_->setIcon(icon);
    // A null icon set just above would leave a visible XEmbed icon without an image; this puts the
    // clear one in its place.
    showWhereHosted();
}

void QtStatusItem::showToolTip(const QString& toolTip) {
    toolTip_ = toolTip;
    if (statusNotifier_) statusNotifier_->item().setToolTip(toolTip);
    if (trayIcon_) trayIcon_->setToolTip(toolTip);
}

void QtStatusItem::setMenu(std::shared_ptr<Menu> menu) {
    menu_ = std::move(menu);
    // A borrowed pointer into menu_, which owns the menu; null when there is no menu or it is not
    // a QtMenu.
    qtMenu_ = dynamic_cast<QtMenu*>(menu_.get());
    if (qtMenu_) qtMenu_->followPanelPoint(panelPoint_);
    if (statusNotifier_) statusNotifier_->setMenu(qtMenu_ ? &qtMenu_->panelMenu() : nullptr);
}

QRect QtStatusItem::iconGeometry() const {
    if (!trayIcon_ || !trayIcon_->isVisible()) return {};
    return trayIcon_->geometry();
}

QRect QtStatusItem::iconArea() const {
    const QRect geometry = iconGeometry();
    const std::optional<QPoint> icon = panelPoint_->icon();
    if (!geometry.isEmpty() || !icon) return geometry;
    // One pixel wide and high, because an empty rectangle would read as an unknown place to the
    // callers.
    return {*icon, QSize(1, 1)};
}

// Needs qtMenu_ to be set, as do the two position methods below; the click handlers check it
// first.
std::optional<QPoint> QtStatusItem::positionBesideIcon() {
    const QRect area = iconArea();
    if (area.isEmpty()) return std::nullopt;
    return qtMenu_->positionBeside(area);
}

QPoint QtStatusItem::menuPosition() {
    if (const auto beside = positionBesideIcon()) return *beside;
    const std::optional<QRect> corner = livePanelCornerAnchor();
    // The bare pointer position is the last resort, when neither the icon nor a panel corner is
    // known.
    return corner ? qtMenu_->positionBeside(*corner) : QCursor::pos();
}

QPoint QtStatusItem::pointerPosition() {
    if (const auto beside = positionBesideIcon()) return *beside;
    // Skips the panel corner that menuPosition() tries: the pointer becomes a one-pixel anchor,
    // and the menu opens beside it without covering it.
    return qtMenu_->positionBeside(QRect(QCursor::pos(), QSize(1, 1)));
}

void QtStatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    // No context menu is handed to Qt, which would open it at the pointer, over the
    // panel where no work area tells where the panel ends (i3): every click comes here.
    if (!qtMenu_ || reason == QSystemTrayIcon::Unknown) return;
    qtMenu_->open(pointerPosition());
}

void QtStatusItem::panelClicked(std::optional<QPoint> at) {
    if (!qtMenu_) return;
    if (!at) {
        // A keyboard activation: beside the icon where it is known, else beside the pointer.
        qtMenu_->open(pointerPosition());
        return;
    }
    if (!panelPoint_->record(*at)) {
        // Not kept: a later capture menu opens where it would have before this click.
        qtMenu_->open(menuPosition());
        return;
    }
    // Prefers the point as panelPoint_ keeps it and falls back on the raw click when it gives
    // none.
    qtMenu_->open(qtMenu_->positionAt(panelPoint_->icon().value_or(*at)));
}

// A new item stays unseen until setVisible(true), even if it is given an image before that.
std::unique_ptr<StatusItem> QtStatusBar::statusItemWithLength(double) { return std::make_unique<QtStatusItem>(); }

}  // namespace platform::qt
