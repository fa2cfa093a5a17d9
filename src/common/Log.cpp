#include "Log.h"

#include <cstdio>
#include <mutex>

namespace corvinta {

namespace {
std::mutex g_outputMutex;

void writeLine(const QByteArray& line)
{
    std::lock_guard lock(g_outputMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
} // namespace

void logLine(QStringView component, const QString& text)
{
    writeLine((QStringLiteral("[") + component.toString() + QStringLiteral("] ") + text).toUtf8());
}

void logRaw(const QString& text) { writeLine(text.toUtf8()); }

} // namespace corvinta
