#pragma once
// Log lines go to standard output, each beginning with its component in brackets:
//   corvinta::logLine(u"AppState", QStringLiteral("Failed to load meeting ") + name);
//   -> "[AppState] Failed to load meeting …"
// Safe from any thread: each line is written whole.
#include <QString>
#include <QStringView>
#include <functional>

namespace corvinta {

void logLine(QStringView component, const QString& text);

// A line without a component prefix.
void logRaw(const QString& text);

// Text from outside (other programs' window titles and classes) made fit for one log line:
// control characters written as escapes (\n, \t, \u001b, …), so that it cannot end the line
// or write a fake one, and cut to `maxCharacters` code points with "…" after the cut.
QString loggable(QStringView text, qsizetype maxCharacters = 200);

// Also hands every line to `sink` (tests read what a component logged); an empty function
// removes it. The sink is called on the logging thread, under the output lock.
void setLogSink(std::function<void(const QString&)> sink);

} // namespace corvinta
