#include "EngineLog.h"

#include "Log.h"
#include "TestSupport.h"

#include <ggml.h>
#include <gtest/gtest.h>

using namespace corvinta;

// What of an engine's log call reaches our log: warnings and errors, trimmed, under the engine's
// component; everything else, and calls without text, nothing.
TEST(EngineLog, WarningsAndErrorsReachTheLogUnderTheEngine)
{
    struct Case
    {
        const char* name;
        int level;
        const char* text;
        QString logged; // empty: nothing
    };
    const Case cases[] = {
        {"error", GGML_LOG_LEVEL_ERROR, "failed to open file\n",
         QStringLiteral("[llama] failed to open file")},
        {"warning", GGML_LOG_LEVEL_WARN, "  unknown key \xc3\xa9  \n",
         QStringLiteral("[llama] unknown key é")},
        {"information", GGML_LOG_LEVEL_INFO, "loaded 2 tensors\n", {}},
        {"debug", GGML_LOG_LEVEL_DEBUG, "graph built\n", {}},
        {"continuation", GGML_LOG_LEVEL_CONT, ".", {}},
        {"blank error", GGML_LOG_LEVEL_ERROR, " \n", {}},
        {"no text", GGML_LOG_LEVEL_ERROR, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture logs;
        compute::logEngineLine(u"llama", c.level, c.text);
        EXPECT_EQ(logs.lines(), c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
    }
}
