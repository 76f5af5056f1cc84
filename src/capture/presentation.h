#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include "platform/window.h"

namespace capture {

inline constexpr double highDensityScale = 2.0;
inline constexpr platform::Size anchorSize{10, 10};

// Pop the menu up at an invisible anchor on screens[screenIndex].
struct AnchoredPopUp {
    std::size_t screenIndex = 0;
    platform::Rect anchor;
    bool operator==(const AnchoredPopUp&) const = default;
};
// Click the icon, which opens the menu where the icon is.
struct OrdinaryClick {
    bool operator==(const OrdinaryClick&) const = default;
};
// No button: nothing can be opened.
struct NothingToOpen {
    bool operator==(const NothingToOpen&) const = default;
};
using Presentation = std::variant<AnchoredPopUp, OrdinaryClick, NothingToOpen>;

struct PresentationInput {
    bool hasButton = false;
    std::optional<double> iconScreenScale;  // absent when the icon is on no known screen
    std::vector<platform::Screen> screens;  // in the platform's order
    bool hasMenu = false;
};

// Near the top-right corner of the screen, below where a panel sits.
platform::Rect anchorRect(const platform::Rect& screenFrame);

Presentation decidePresentation(const PresentationInput& input);

}  // namespace capture
