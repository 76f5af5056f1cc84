#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace platform {

class Menu;
class View;

class MenuItem;

// What a menu entry calls when it is chosen, with the entry as it was shown:
// its action names a command of the target. Actions are plain names so that
// two entries can be compared.
class Target {
public:
    virtual ~Target() = default;
    virtual void perform(const MenuItem& chosen) = 0;
};

class MenuItem {
public:
    MenuItem(std::string title, std::string action, std::string keyEquivalent);
    static MenuItem separatorItem();

    void setTarget(std::weak_ptr<Target> target) { target_ = std::move(target); }

    bool isSeparator() const { return separator_; }
    const std::string& title() const { return title_; }
    const std::string& action() const { return action_; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    const std::weak_ptr<Target>& target() const { return target_; }

    // Calls the action on the target, if the target is still alive.
    void invoke() const;

    // Same kind, title, action and target: nothing a panel could tell apart.
    bool looksLike(const MenuItem& other) const;

private:
    MenuItem() = default;

    bool separator_ = false;
    std::string title_;
    std::string action_;
    std::string keyEquivalent_;
    std::weak_ptr<Target> target_;
};

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    // Runs before every opening; the entries present when it returns are shown.
    virtual void menuWillOpen(Menu& menu) = 0;
};

// The entries live here; a backend shows them. Backends override the hooks to
// learn about changes and to present the menu.
class Menu {
public:
    virtual ~Menu() = default;

    void setDelegate(std::weak_ptr<MenuDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::weak_ptr<MenuDelegate>& delegate() const { return delegate_; }

    void removeAllItems();
    void addItem(MenuItem item);
    const std::vector<MenuItem>& items() const { return items_; }

    // Pops the menu up at a point of a view; returns once the menu has closed,
    // telling whether an entry was chosen.
    virtual bool popUp(const MenuItem* positioningItem, Point location, View& view) = 0;
    // Closes the menu if it is open; does nothing otherwise.
    virtual void cancelTracking() = 0;

protected:
    // Runs the delegate's menuWillOpen, for backends about to show the menu.
    void notifyWillOpen();
    virtual void itemsChanged() {}

private:
    std::weak_ptr<MenuDelegate> delegate_;
    std::vector<MenuItem> items_;
};

}  // namespace platform
