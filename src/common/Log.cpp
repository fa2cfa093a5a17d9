#include "Log.h"

#include <cstdio>
#include <mutex>

namespace corvinta {

namespace {
std::mutex g_outputMutex;
std::function<void(const QString&)> g_sink;

void writeLine(const QString& text)
{
    const QByteArray line = text.toUtf8();
    std::lock_guard lock(g_outputMutex);
    if (g_sink)
        g_sink(text);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

void logLine(QStringView component, const QString& text)
{
    writeLine(QStringLiteral("[") + component.toString() + QStringLiteral("] ") + text);
}

void logRaw(const QString& text) { writeLine(text); }

void setLogSink(std::function<void(const QString&)> sink)
{
    std::lock_guard lock(g_outputMutex);
    g_sink = std::move(sink);
}

} // namespace corvinta
