#include "app/app_delegate.h"
#include "icon/icon_candidates.h"

std::unique_ptr<platform::Image> AppDelegate::drawFallbackShield() {
    return app->imageWithSize(icon::iconSize);
}
