#include <QPixmap>

#include "floor_icon.h"

// A plain grey square: nothing drawn, no font loaded.
QIcon floorIcon() {
    QPixmap image(22, 22);
    image.fill(Qt::darkGray);
    return QIcon(image);
}
