#pragma once
// The assistant's text-model runtime on llama.cpp: the model's GGUF file is fetched into its
// folder under the model folder (ModelPaths::modelDir(id)) through the hub client when missing,
// then loaded on a worker thread.
//
//   auto runtime = std::make_shared<LlamaTextModelRuntime>();          // the public hub
//   OrblyAgentService orbly(runtime, dataFolder.root());
//
// Threads: load() runs on the thread that has the event loop of the hub client (the main
// thread) and loads on the global thread pool. Generations take the model's exclusive access;
// the answer's key-value cache is neither quantised nor bounded (the context is sized to the
// prompt and the token limit) and starts empty every time. The context is kept from one answer
// to the next while the model is loaded (made again only for a longer one) and freed with it.
#include "ModelCatalogue.h"
#include "TextModelRuntime.h"

#include <QStringList>
#include <QUrl>

namespace corvinta {

class LlamaTextModelRuntime : public TextModelRuntime
{
public:
    static QStringList defaultFilePatterns() { return ModelCatalogue::textFilePatterns(); }

    // Positions of the context made with the model: an all-meetings prompt at its budgets
    // (about 2,000 tokens) with its 1,000-token answer, or a one-meeting prompt with its 1,200.
    // The model is loaded for a question, so the first answer finds its context ready.
    static constexpr int kAnswerContextTokens = 4096;

    // hubHost: the model hub to fetch missing files from (empty: the public hub); filePatterns:
    // the files of the model; threads: inference threads (0: one per hardware thread).
    explicit LlamaTextModelRuntime(QUrl hubHost = {}, QStringList filePatterns = defaultFilePatterns(),
                                   int threads = 0);

    QCoro::Task<void> fetch(QString modelId, ProgressCallback progress, std::stop_token stop) override;
    // Reports the download (when one is needed) and then the reading of the weights.
    QCoro::Task<std::shared_ptr<LoadedTextModel>> load(QString modelId, ProgressCallback progress,
                                                       std::stop_token stop) override;

private:
    QUrl m_hubHost;
    QStringList m_filePatterns;
    int m_threads = 0;
};

} // namespace corvinta
