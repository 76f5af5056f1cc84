#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/menu.h"

namespace platform::qt {

// What the dbusmenu needs of the menu it exports for a panel that draws it
// itself: the entries as shown, and the panel's opening, close and choice.
class PanelMenu {
public:
    virtual ~PanelMenu() = default;

    // What the panel was last given, position by position.
    virtual const std::vector<MenuItem>& shown() const = 0;
    // Runs after every change of what is shown, with what was shown before.
    virtual void setOnShownChanged(std::function<void(const std::vector<MenuItem>& before)> onShownChanged) = 0;
    // The panel is about to draw the menu.
    virtual void panelWillShow() = 0;
    // The panel drew it; it may never say it closed it.
    virtual void panelOpened() = 0;
    virtual void panelClosed() = 0;
    // The panel's user chose the entry shown at that position; the menu has closed.
    virtual void panelChose(size_t position) = 0;

protected:
    PanelMenu() = default;
    PanelMenu(const PanelMenu&) = default;
    PanelMenu& operator=(const PanelMenu&) = default;
};

}  // namespace platform::qt
