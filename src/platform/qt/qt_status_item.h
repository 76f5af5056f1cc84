#pragma once

#include <QRect>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/qt_window.h"
#include "platform/status_item.h"

namespace platform::qt {

class QtMenu;
class QtStatusItem;

// The view of the tray icon: its origin is the icon's lower left corner.
class QtIconView final : public QtView {
public:
    explicit QtIconView(const QSystemTrayIcon& icon) : icon_(icon) {}
    QPoint globalPosition(Point location) const override;

private:
    const QSystemTrayIcon& icon_;
};

// Stands for the panel window that holds the icon; only its screen means anything.
class QtIconWindow final : public Window {
public:
    explicit QtIconWindow(const QSystemTrayIcon& icon) : icon_(icon), view_(icon) {}

    std::optional<Screen> screen() const override;
    void setOpaque(bool) override {}
    void setBackgroundColor(Color) override {}
    void setIgnoresMouseEvents(bool) override {}
    void orderFrontRegardless() override {}
    void orderOut() override {}
    View& contentView() override { return view_; }

private:
    const QSystemTrayIcon& icon_;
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
    // Absent while the panel tells nothing of where the icon is (a StatusNotifierItem panel, or none).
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

// A tray icon: an XEmbed icon, or a StatusNotifierItem exported over D-Bus
// where a watcher runs. Either kind of click on it opens the menu.
class QtStatusItem final : public StatusItem {
public:
    QtStatusItem();
    ~QtStatusItem() override;

    void setVisible(bool visible) override;
    void setMenu(std::shared_ptr<Menu> menu) override;
    std::shared_ptr<Menu> menu() const override { return menu_; }
    StatusButton* button() override { return &button_; }

    QSystemTrayIcon& trayIcon() { return *trayIcon_; }
    QtMenu* qtMenu() const { return qtMenu_; }
    void showIcon(const QIcon& icon);
    // What a menu opened from the icon is placed beside.
    QRect anchor() const;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    std::shared_ptr<Menu> menu_;
    QtMenu* qtMenu_ = nullptr;
    bool wantsVisible_ = false;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    QtStatusButton button_;
};

class QtStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItemWithLength(double length) override;
};

}  // namespace platform::qt
