#include "floor_icon.h"
#include "icon/icon_candidates.h"
#include "icon/shield_drawing.h"
#include "platform/qt/qt_icon_engine.h"

// The tray's drawn shield, "MW" letters and all, drawn afresh at each size the
// host asks for, as the tray's own icon is.
QIcon floorIcon() { return QIcon(new platform::qt::QtIconEngine(icon::drawShield, icon::iconSize)); }
