#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/menu.h"

// Records the selectors it is asked to perform, and on which thread.
class RecordingTarget final : public platform::Target {
public:
    void perform(const platform::MenuItem& chosen) override {
        performed.emplace_back(chosen.action());
        onMainThread = std::this_thread::get_id() == mainThread;
    }
    std::vector<std::string> performed;
    bool onMainThread = false;
    std::thread::id mainThread = std::this_thread::get_id();
};

// Rebuilds the menu from `titles` at every opening, as the tray does; an empty
// title stands for a separator.
class RebuildingDelegate final : public platform::MenuDelegate {
public:
    void menuWillOpen(platform::Menu& menu) override {
        ++openings;
        if (onOpen) onOpen(menu);
        fill(menu);
    }
    void fill(platform::Menu& menu) const {
        menu.removeAllItems();
        for (const std::string& title : titles) {
            if (title.empty()) {
                menu.addItem(platform::MenuItem::separatorItem());
                continue;
            }
            platform::MenuItem item(title, "choose" + title, "");
            item.setTarget(target);
            menu.addItem(std::move(item));
        }
    }
    std::vector<std::string> titles;
    std::shared_ptr<RecordingTarget> target = std::make_shared<RecordingTarget>();
    std::function<void(platform::Menu&)> onOpen;
    int openings = 0;
};

// The menu as Qt holds it: texts, with "-" for a separator.
inline QStringList shownTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}
