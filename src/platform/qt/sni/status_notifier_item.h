#pragma once

#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/qt/sni/dbus_tray_types.h"
#include "platform/qt/sni/themed_icon_folder.h"

namespace platform::qt {

// The tray icon as org.kde.StatusNotifierItem. The panel draws the icon and
// tool tip from these properties; a click of any kind there asks for the menu.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(platform::qt::IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(platform::qt::IconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(platform::qt::IconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(platform::qt::ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // Where a click asks for the menu: a point on the screen, or none when the panel tells none.
    using Click = std::function<void(std::optional<QPoint> at)>;
    explicit StatusNotifierItem(Click click);

    void setIcon(const QIcon& icon);
    void setToolTip(const QString& toolTip);
    void setActive(bool active);
    void setMenu(const QString& path);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const { return id(); }
    QString status() const { return active_ ? QStringLiteral("Active") : QStringLiteral("Passive"); }
    int windowId() const { return 0; }
    QString noName() const { return {}; }
    // The pixmaps again as a themed icon, where the tray could write one and offers it.
    QString iconThemePath() const;
    QString iconName() const;
    // Whether the themed icon is named to panels: Plasma draws a named icon
    // from the system's hicolor folders alone (the 48 px file at 44 at scale
    // 2) but picks the pixmap of its size; off, it reads the pixmaps.
    void setThemedIconOffered(bool offered);
    IconPixmapList iconPixmap() const;
    IconPixmapList noPixmaps() const { return {}; }
    platform::qt::ToolTip toolTip() const { return {{}, {}, toolTip_, {}}; }
    // Every click opens the menu, as on any panel.
    bool itemIsMenu() const { return true; }
    QDBusObjectPath menu() const { return QDBusObjectPath(menu_); }

public Q_SLOTS:
    void Activate(int x, int y);
    void ContextMenu(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    void clicked(int x, int y);
    // Drawn and written when a panel first asks for them, so that where no
    // panel hosts the item they cost nothing.
    void makePixmaps() const;

    Click click_;
    QIcon icon_;
    mutable bool made_ = false;
    mutable IconPixmapList pixmaps_;
    mutable std::unique_ptr<ThemedIconFolder> themed_;
    bool themedOffered_ = true;
    QString toolTip_;
    QString menu_ = QStringLiteral("/");
    bool active_ = false;
};

}  // namespace platform::qt
