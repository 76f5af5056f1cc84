/*
 * Wraps the vector shield as an image that redraws itself when shown.
 */
#include "app/app_delegate.h"
#include "icon/icon_candidates.h"
#include "icon/shield_drawing.h"

std::unique_ptr<platform::Image> AppDelegate::drawFallbackShield() {
    return app->imageWithDrawingHandler(icon::iconSize, icon::drawShield);
}
