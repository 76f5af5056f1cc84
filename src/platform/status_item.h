#pragma once

#include <memory>
#include <string>

#include "platform/image.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace platform {

enum class ImagePosition { noImage = 0, imageOnly = 1 };

// A status item as wide as the panel is high.
constexpr double squareStatusItemLength = -2.0;

class StatusButton {
public:
    virtual ~StatusButton() = default;
    virtual void setImage(std::unique_ptr<Image> image) = 0;
    virtual void setImagePosition(ImagePosition position) = 0;
    virtual void setTitle(std::string title) = 0;
    virtual void setToolTip(std::string toolTip) = 0;
    // Opens the item's menu as a user's click does; returns once it has closed.
    virtual void performClick() = 0;
    // The window that holds the button; may be absent.
    virtual Window* window() = 0;
};

class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setVisible(bool visible) = 0;
    // A click on the item opens this menu.
    virtual void setMenu(std::shared_ptr<Menu> menu) = 0;
    virtual std::shared_ptr<Menu> menu() const = 0;
    // May be absent.
    virtual StatusButton* button() = 0;
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    virtual std::unique_ptr<StatusItem> statusItemWithLength(double length) = 0;
};

}  // namespace platform
