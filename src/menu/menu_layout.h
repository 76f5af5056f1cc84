#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/status_snapshot.h"

namespace menu {

// One row of the tray menu: a command entry, or a separator (no title, no action).
struct MenuEntry {
    std::string title;
    std::string action;
    bool isSeparator() const { return action.empty(); }
    bool operator==(const MenuEntry&) const = default;
};

// The nine rows for a status snapshot; an absent snapshot gives the defaults.
std::vector<MenuEntry> menuLayout(const std::optional<service::StatusSnapshot>& snapshot);

}  // namespace menu
