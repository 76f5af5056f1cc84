#pragma once

#include "platform/geometry.h"

namespace platform {

// An image the status button can show. Its size is in points; a loaded file
// keeps its pixels and is drawn at that size.
class Image {
public:
    virtual ~Image() = default;
    virtual Size size() const = 0;
    virtual void setSize(Size size) = 0;
    // A template image is recoloured by the panel; ours keep their colours.
    virtual bool isTemplate() const = 0;
    virtual void setTemplate(bool isTemplate) = 0;
};

}  // namespace platform
