#pragma once
// Log lines go to standard output, each beginning with its component in brackets:
//   corvinta::logLine(u"AppState", QStringLiteral("Failed to load meeting ") + name);
//   -> "[AppState] Failed to load meeting …"
// Safe from any thread: each line is written whole.
#include <QString>
#include <QStringView>

namespace corvinta {

void logLine(QStringView component, const QString& text);

// A line without a component prefix.
void logRaw(const QString& text);

} // namespace corvinta
