#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/qt/menu_tracking.h"
#include "platform/qt/placement/menu_anchor.h"
#include "platform/qt/sni/panel_menu.h"

class QAction;

namespace platform::qt {

// The text Qt shows for a title exactly as given: no '&' becomes a mnemonic.
QString menuText(const std::string& title);

// A menu on QMenu. The entries are mirrored into QActions lazily and in place,
// so a rebuild that changes nothing changes nothing anyone can see: the same
// QActions, no new texts, and nothing told to a panel that draws the menu.
// Panel openings that come faster than a person opens a menu share the rebuild
// of the first: a flood of panel calls makes one status read, not one each.
// (An opening on screen needs the one before it closed, so it cannot flood.)
constexpr std::chrono::milliseconds openingsShareRebuild{50};

class QtMenu final : public Menu, public PanelMenu {
public:
    explicit QtMenu(MenuTracking& tracking, std::chrono::milliseconds panelShownBound = panelMenuTrackingBound,
                    std::chrono::milliseconds panelHoldBound = panelMenuHoldBound);
    ~QtMenu() override;

    bool popUp(const MenuItem* positioningItem, Point location, View& view) override;
    void cancelTracking() override;

    // Opens the menu at a global position and returns once it has closed,
    // with whether an entry was chosen.
    // On Wayland the compositor decides where: the position is not the client's to choose.
    bool openAndWait(QPoint at, const MenuItem* positioningItem = nullptr);
    // Opens the menu at a global position and returns at once; an open menu stays as it is.
    void open(QPoint at);
    // Where the menu, as it is now, opens beside an anchor without covering it.
    QPoint positionBeside(const QRect& anchor);
    // The same for a point a panel names, whatever its value.
    QPoint positionAt(QPoint point);

    QMenu& qmenu() { return *menu_; }

    // For a panel that draws the menu itself from what the QActions show.
    const std::vector<MenuItem>& shown() const override { return shown_; }
    // Runs after every flush that changed what is shown, with what was shown before.
    void setOnShownChanged(std::function<void(const std::vector<MenuItem>& before)> onShownChanged) override {
        onShownChanged_ = std::move(onShownChanged);
    }
    // The panel is about to draw the menu: it is rebuilt, and holds timers
    // back for a short while from the first call on, never started again
    // while the menu is open.
    void panelWillShow() override;
    // The panel drew the menu: what it shows stays as it is until the panel
    // reports the close, for the shown bound at most, counted from the
    // opening. An opening that was not announced is rebuilt too.
    void panelOpened() override;
    void panelClosed() override;
    // The panel's user chose the entry shown at that position; the menu has closed.
    void panelChose(size_t position) override;

protected:
    void itemsChanged() override;

private:
    void willShow();
    void didHide();
    void announcePanelOpening();
    void closeIfOpen();
    void flush();
    bool entriesAsShown() const;
    QAction* newAction(const MenuItem& item);
    void chosen(QAction* action);
    void runChosen(MenuItem item);

    MenuTracking& tracking_;
    std::unique_ptr<QMenu> menu_;
    // Only in a Wayland session (XWayland included): what the menu opens on.
    std::unique_ptr<MenuAnchor> waylandAnchor_;
    // The last point a panel named; on Wayland it tells the bar's edge.
    std::optional<QPoint> panelPoint_;
    // What the QActions show, position by position, as of the last flush.
    std::vector<MenuItem> shown_;
    bool dirty_ = false;
    // Zero-interval: fires once the rebuild's calls are over. A timer, not a
    // queued call, so that it can be taken back when the entries return to
    // what is shown.
    QTimer flushTimer_;
    std::function<void(const std::vector<MenuItem>&)> onShownChanged_;
    void endPanelHold();

    bool panelHolding_ = false;
    bool panelShowing_ = false;
    QTimer panelHoldBound_;
    QTimer panelShownBound_;
    // Since the last panel opening's rebuild ended; invalid once an entry was chosen.
    QElapsedTimer sinceAnnounced_;
    bool waiting_ = false;
    // Declared last: destroyed first, so nothing calls back into a half-destroyed menu.
    QObject context_;
};

}  // namespace platform::qt
