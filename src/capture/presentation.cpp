/*
 * Chooses how to show the menu: an icon on a low-density screen moves it to the first dense one,
 * if any.
 */
#include "capture/presentation.h"

namespace capture {

// y grows upward, so subtracting moves down: a 1440 x 900 frame at the origin puts the anchor at
// (1120, 840).
platform::Rect anchorRect(const platform::Rect& screenFrame) {
    return {{screenFrame.maxX() - 320, screenFrame.maxY() - 60}, anchorSize};
}

Presentation decidePresentation(const PresentationInput& input) {
    if (input.hasButton && input.iconScreenScale && *input.iconScreenScale < highDensityScale) {
        for (std::size_t i = 0; i < input.screens.size(); ++i) {
            if (input.screens[i].backingScaleFactor < highDensityScale) continue;
            // The first dense screen decides; no menu means no pop-up.
            if (!input.hasMenu) break;
            return AnchoredPopUp{i, anchorRect(input.screens[i].frame)};
        }
    }
    if (!input.hasButton) return NothingToOpen{};
    return OrdinaryClick{};
}

}  // namespace capture
