/*
 * Keeps the menu's entries and passes a chosen one to its target. Each edit is reported through
 * itemsChanged, so clearing and adding nine rows reports ten times.
 */
#include "platform/menu.h"

namespace platform {

MenuItem::MenuItem(std::string title, std::string action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

MenuItem MenuItem::separatorItem() {
    MenuItem item;
    item.separator_ = true;
    return item;
}

void MenuItem::invoke() const {
    if (separator_ || action_.empty()) return;
    // The lock keeps the target alive until perform returns.
    if (auto target = target_.lock()) target->perform(*this);
}

// Weak pointers have no equality operator: two targets match when neither orders before the other,
// which also holds for two empty ones.
bool MenuItem::looksLike(const MenuItem& other) const {
    return separator_ == other.separator_ && title_ == other.title_ && action_ == other.action_ &&
           keyEquivalent_ == other.keyEquivalent_ && !target_.owner_before(other.target_) &&
           !other.target_.owner_before(target_);
}

void Menu::removeAllItems() {
    items_.clear();
    itemsChanged();
}

void Menu::addItem(MenuItem item) {
    items_.push_back(std::move(item));
    itemsChanged();
}

void Menu::notifyWillOpen() {
    if (auto delegate = delegate_.lock()) delegate->menuWillOpen(*this);
}

}  // namespace platform
