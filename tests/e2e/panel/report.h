#pragma once

#include <QJsonObject>
#include <QString>

// One JSON object per line on stdout, flushed at once: the driver waits on
// these lines while it drives the tray.
void report(const QString& kind, QJsonObject fields = {});
