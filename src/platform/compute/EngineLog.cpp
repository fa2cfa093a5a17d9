/*
 * Filters an engine's log calls by ggml level and passes trimmed warnings and errors on to the
 * program's own log.
 */
#include "EngineLog.h"

#include "Log.h"

#include <QString>
#include <ggml.h>

namespace corvinta::compute {

void logEngineLine(QStringView component, int level, const char* text)
{
    if (!text || (level != GGML_LOG_LEVEL_ERROR && level != GGML_LOG_LEVEL_WARN))
        return;
    const QString line = QString::fromUtf8(text).trimmed();
    if (!line.isEmpty())
        logLine(component, line);
}

} // namespace corvinta::compute
