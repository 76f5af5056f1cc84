#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/menu.h"
#include "platform/qt/sni/panel_menu.h"

namespace platform::qt {

// Panel openings that come faster than a person opens a menu share the rebuild
// of the first: a flood of panel calls makes one status read, not one each.
// (An opening on screen needs the one before it closed, so it cannot flood.)
constexpr std::chrono::milliseconds openingsShareRebuild{50};

// What a panel's opening needs of the menu it opens.
class OpenedMenu {
public:
    virtual ~OpenedMenu() = default;

    // The menu's delegate rebuilds the entries for an opening.
    virtual void rebuildForOpening() = 0;
    // What is shown follows the entries now.
    virtual void showEntries() = 0;
    // The entries may have changed while the panel showed the menu: what is
    // shown follows them in the menu's own time.
    virtual void followEntries() = 0;
    // Default-mode timers wait, or wait no longer.
    virtual void holdTimers(bool held) = 0;
    // Runs a chosen entry once the menu is gone.
    virtual void run(MenuItem chosen) = 0;

protected:
    OpenedMenu() = default;
    OpenedMenu(const OpenedMenu&) = default;
    OpenedMenu& operator=(const OpenedMenu&) = default;
};

// A panel's opening of the menu: what it was shown, and when it ends. The
// opening holds timers back from the panel's first call for the hold bound at
// most, never again while the panel shows the menu; what the panel shows stays
// as it is until the panel reports the close, for the shown bound at most,
// counted from the opening. A choice ends the opening on every panel.
class PanelOpening final : public PanelMenu {
public:
    PanelOpening(OpenedMenu& menu, std::chrono::milliseconds shownBound, std::chrono::milliseconds holdBound);

    const std::vector<MenuItem>& shown() const override { return shown_; }
    void setOnShownChanged(std::function<void(const std::vector<MenuItem>& before)> onShownChanged) override {
        onShownChanged_ = std::move(onShownChanged);
    }
    void panelWillShow() override;
    void panelOpened() override;
    void panelClosed() override;
    void panelChose(size_t position) override;

    // Whether the entries look as they were last shown.
    bool shows(const std::vector<MenuItem>& entries) const;
    // The entries are shown from now on.
    void show(const std::vector<MenuItem>& entries);
    // While a panel shows the menu, its entries stay as they are.
    bool panelShowing() const { return showing_; }
    // A chosen entry may change what the next opening shows: it rebuilds, however soon.
    void entryChosen() { sinceAnnounced_.invalidate(); }

private:
    void announce();
    void endHold();

    OpenedMenu& menu_;
    std::vector<MenuItem> shown_;
    std::function<void(const std::vector<MenuItem>&)> onShownChanged_;
    bool holding_ = false;
    bool showing_ = false;
    QTimer holdBound_;
    QTimer shownBound_;
    // Since the last opening's rebuild ended; invalid once an entry was chosen.
    QElapsedTimer sinceAnnounced_;
};

}  // namespace platform::qt
