#include "app/app_delegate.h"
#include "icon/icon_candidates.h"

std::unique_ptr<platform::Image> AppDelegate::loadShieldImage() {
    for (const auto& candidate : icon::iconCandidates(app->mainBundle())) {
        if (auto image = app->imageWithContentsOfFile(candidate)) {
            image->setSize(icon::iconSize);
            // Shown in its own colours; the panel must not recolour it.
            image->setTemplate(false);
            return image;
        }
    }
    return drawFallbackShield();
}
