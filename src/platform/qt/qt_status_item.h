#pragma once

#include <QRect>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/placement/panel_point.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/x11/tray_announcements.h"
#include "platform/status_item.h"

namespace platform::qt {

class QtMenu;
class QtStatusItem;

class StatusNotifierExport;

// The view of the tray icon: its origin is the icon's lower left corner.
class QtIconView final : public QtView {
public:
    explicit QtIconView(const QtStatusItem& item) : item_(item) {}
    QPoint globalPosition(Point location) const override;

private:
    const QtStatusItem& item_;
};

// Stands for the panel window that holds the icon; only its screen means anything.
class QtIconWindow final : public Window {
public:
    explicit QtIconWindow(const QtStatusItem& item) : item_(item), view_(item) {}

    std::optional<Screen> screen() const override;
    void setOpaque(bool) override {}
    void setBackgroundColor(Color) override {}
    void setIgnoresMouseEvents(bool) override {}
    void orderFrontRegardless() override {}
    void orderOut() override {}
    View& contentView() override { return view_; }

private:
    const QtStatusItem& item_;
    QtIconView view_;
};

class QtStatusButton final : public StatusButton {
public:
    explicit QtStatusButton(QtStatusItem& item);

    void setImage(std::unique_ptr<Image> image) override;
    void setImagePosition(ImagePosition position) override { imagePosition_ = position; }
    // The icon shows no text; the title is kept all the same.
    void setTitle(std::string title) override { title_ = std::move(title); }
    void setToolTip(std::string toolTip) override;
    void performClick() override;
    // Absent while the tray knows nothing of where the icon is: a StatusNotifierItem
    // panel that has not sent a click with its point yet, or no panel.
    Window* window() override;

    const std::string& title() const { return title_; }
    ImagePosition imagePosition() const { return imagePosition_; }

private:
    QtStatusItem& item_;
    QtIconWindow window_;
    std::unique_ptr<Image> image_;
    ImagePosition imagePosition_ = ImagePosition::noImage;
    std::string title_;
};

// A tray icon: a StatusNotifierItem of our own, registered with every
// StatusNotifierWatcher that appears, and an XEmbed icon shown while no
// StatusNotifierItem panel hosts the item, so that a desktop with both shows
// one icon. Any kind of click on either opens the menu.
//
// Qt makes its own D-Bus tray icon instead of an XEmbed one when a host is
// registered at the moment the process's first QSystemTrayIcon is made, and
// keeps that choice for good. So the QSystemTrayIcon is made only when it is
// to be shown, which is while no host is registered.
class QtStatusItem final : public StatusItem {
public:
    QtStatusItem();
    ~QtStatusItem() override;

    void setVisible(bool visible) override;
    void setMenu(std::shared_ptr<Menu> menu) override;
    std::shared_ptr<Menu> menu() const override { return menu_; }
    StatusButton* button() override { return &button_; }

    // The XEmbed icon, made on first use.
    QSystemTrayIcon& trayIcon();
    QtMenu* qtMenu() const { return qtMenu_; }
    void showIcon(const QIcon& icon);
    void showToolTip(const QString& toolTip);
    // Where the XEmbed icon is on the screen; empty while it is not docked.
    QRect iconGeometry() const;
    // Where the icon is as far as the tray knows: the docked XEmbed icon, else
    // the point of a StatusNotifierItem panel's last click; empty when neither.
    QRect iconArea() const;
    // Where a menu opened with no point given goes: beside the icon where it is
    // known, else at the corner of the screen where the panel is.
    QPoint menuPosition();
    // Whether a StatusNotifierItem panel shows the item; false before it is
    // first shown and with no session bus.
    bool hostedByPanel() const;
    const StatusNotifierExport* statusNotifier() const { return statusNotifier_.get(); }

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void panelClicked(std::optional<QPoint> at);
    std::optional<QPoint> positionBesideIcon();
    // Beside the icon where it is known, else beside the pointer.
    QPoint pointerPosition();
    void showWhereHosted();

    std::shared_ptr<Menu> menu_;
    QtMenu* qtMenu_ = nullptr;
    bool wantsVisible_ = false;
    QIcon icon_;
    QString toolTip_;
    // Where a StatusNotifierItem panel's last click was; the menu reads it too.
    std::shared_ptr<PanelPoint> panelPoint_ = std::make_shared<PanelPoint>();
    std::unique_ptr<StatusNotifierExport> statusNotifier_;
    TrayAnnouncements trayAnnouncements_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    QtStatusButton button_;
};

class QtStatusBar final : public StatusBar {
public:
    // The panel gives every item its size, so the length is ignored.
    std::unique_ptr<StatusItem> statusItemWithLength(double length) override;
};

}  // namespace platform::qt
