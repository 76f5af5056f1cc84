#pragma once

#include <QIcon>

// The icon a floor tray shows; each floor program links one.
QIcon floorIcon();
