#include "app/app_delegate.h"
#include "menu/menu_layout.h"

void AppDelegate::rebuild(platform::Menu& trayMenu) {
    trayMenu.removeAllItems();
    // One read serves both titles; it blocks, so the emptied menu is never shown.
    for (auto& entry : menu::menuLayout(getJSON(service::statusPath, 1.0))) {
        trayMenu.addItem(entry.isSeparator() ? platform::MenuItem::separatorItem()
                                             : item(std::move(entry.title), std::move(entry.action)));
    }
}

platform::MenuItem AppDelegate::item(std::string title, std::string action) {
    platform::MenuItem entry(std::move(title), std::move(action), "");
    entry.setTarget(weak_from_this());
    return entry;
}

void AppDelegate::menuWillOpen(platform::Menu& trayMenu) { rebuild(trayMenu); }
