#pragma once

#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/qt/menu_tracking.h"
#include "platform/qt/placement/panel_point.h"
#include "platform/qt/sni/panel_opening.h"
#include "platform/qt/wayland/menu_anchor.h"

class QAction;

namespace platform::qt {

// The text Qt shows for a title exactly as given: no '&' becomes a mnemonic.
QString menuText(const std::string& title);

// A menu on QMenu. The entries are mirrored into QActions lazily and in place,
// so a rebuild that changes nothing changes nothing anyone can see: the same
// QActions, no new texts, and nothing told to a panel that draws the menu.
class QtMenu final : public Menu, private OpenedMenu {
public:
    // A panel's opening keeps what it was shown for the shown bound at most,
    // and holds timers back for the hold bound at most.
    QtMenu(MenuTracking& tracking, std::chrono::milliseconds shownBound, std::chrono::milliseconds holdBound);
    ~QtMenu() override;

    bool popUp(const MenuItem* positioningItem, Point location, View& view) override;
    void cancelTracking() override;

    // Opens the menu at a global position and returns once it has closed,
    // with whether an entry was chosen.
    // In a Wayland session (XWayland included) the menu's anchor has the last
    // word on the position: it may move it beside the bar (MenuAnchor::show).
    bool openAndWait(QPoint at, const MenuItem* positioningItem = nullptr);
    // Opens the menu at a global position and returns at once; an open menu stays as it is.
    void open(QPoint at);
    // Where the menu, as it is now, opens beside an anchor without covering it.
    QPoint positionBeside(const QRect& anchor);
    // The same for a point a panel names, whatever its value.
    QPoint positionAt(QPoint point);
    // Where a panel's last point is kept: on Wayland it tells the bar's edge.
    // The anchor judges it afresh where it learns where the bars are.
    void followPanelPoint(std::shared_ptr<PanelPoint> panelPoint) { panelPoint_ = std::move(panelPoint); }

    QMenu& qmenu() { return *menu_; }

    // For a panel that draws the menu itself from what the QActions show.
    PanelMenu& panelMenu() { return panelOpening_; }

protected:
    void itemsChanged() override;

private:
    void rebuildForOpening() override { notifyWillOpen(); }
    void showEntries() override { flush(); }
    void followEntries() override;
    void holdTimers(bool held) override;
    void run(MenuItem chosen) override { runChosen(std::move(chosen)); }

    void willShow();
    void didHide();
    void closeIfOpen();
    void flush();
    QAction* newAction(const MenuItem& item);
    void chosen(QAction* action);
    void runChosen(MenuItem item);

    MenuTracking& tracking_;
    std::unique_ptr<QMenu> menu_;
    // Only in a Wayland session (XWayland included): what the menu opens on.
    std::unique_ptr<MenuAnchor> waylandAnchor_;
    // The status item's once it shows the menu; none is named before.
    std::shared_ptr<PanelPoint> panelPoint_ = std::make_shared<PanelPoint>();
    bool dirty_ = false;
    // Zero-interval: fires once the rebuild's calls are over. A timer, not a
    // queued call, so that it can be taken back when the entries return to
    // what is shown.
    QTimer flushTimer_;
    // What the QActions show, as of the last flush, is what a panel is shown.
    PanelOpening panelOpening_;
    bool waiting_ = false;
    // Declared last: destroyed first, so nothing calls back into a half-destroyed menu.
    QObject context_;
};

}  // namespace platform::qt
