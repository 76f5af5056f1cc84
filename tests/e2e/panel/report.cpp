/*
 * Writes the fields as one compact JSON line; a "kind" among the caller's fields is overwritten.
 */
#include "report.h"

#include <QJsonDocument>
#include <cstdio>

void report(const QString& kind, QJsonObject fields) {
    fields.insert(QStringLiteral("kind"), kind);
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
