#pragma once
// The engines' own log lines in ours: llama.cpp and its vision projector report through ggml's
// log levels; warnings and errors are kept, each line under the engine's component, the rest
// (progress, tensor listings) dropped.
//
//   llama_log_set([](ggml_log_level level, const char* text, void*) {
//       compute::logEngineLine(u"llama", level, text);
//   }, nullptr);
//
// Threads: any; the engines log from their worker threads and each line is written whole.
#include <QStringView>

namespace corvinta::compute {

// One engine log call: `level` is ggml's log level, `text` the engine's UTF-8 text (may be null,
// may end with a newline). Logged as "[component] text" when it is a warning or an error that
// holds more than white space.
void logEngineLine(QStringView component, int level, const char* text);

} // namespace corvinta::compute
