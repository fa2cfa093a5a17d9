/*
 * Adapts the llama.cpp text and vision models to the runtime interfaces the visual walk works
 * with. The loader picks the weight files out of a list of paths, loads them with its thread count
 * and wraps the engine object in an adapter. Each adapter then forwards its calls to the model it
 * shares ownership of, so the model lives at least as long as the adapter. Failure to find a
 * needed file is thrown as an LlmError before an engine is asked to load.
 */
#include "VisualWalkRuntimes.h"

#include "ModelCatalogue.h"
#include "VisionLanguageModel.h"

#include <QFileInfo>
#include <algorithm>

namespace corvinta {

using corvinta::llm::ChatMessage;
using corvinta::llm::GenerationResult;
using corvinta::llm::GenerationSettings;
using corvinta::llm::LlamaModel;
using corvinta::llm::LlmError;
using corvinta::vlm::VisionLanguageModel;

namespace {

class LocalVisionRuntime : public VisualWalkVisionRuntime
{
public:
    explicit LocalVisionRuntime(std::shared_ptr<VisionLanguageModel> model) : m_model(std::move(model)) {}
    GenerationResult describe(const QString& prompt, const QString& imagePath,
                              const GenerationSettings& settings, std::stop_token stop) override
    {
        return m_model->describe(prompt, imagePath, settings, {}, stop);
    }
    void releaseCache() override { m_model->releaseCache(); }

private:
    std::shared_ptr<VisionLanguageModel> m_model;
};

class LocalTextRuntime : public VisualWalkTextRuntime
{
public:
    explicit LocalTextRuntime(std::shared_ptr<LlamaModel> model) : m_model(std::move(model)) {}
    // Counts the tokens of the same rendered chat prompt that generate() sends, so the figure
    // includes the chat template's own text and not just the messages.
    int promptTokens(const QList<ChatMessage>& messages) const override
    {
        return int(m_model->tokenize(m_model->chatPrompt(messages)).size());
    }
    GenerationResult generate(const QList<ChatMessage>& messages, const GenerationSettings& settings,
                              const ChunkCallback& onChunk, std::stop_token stop) override
    {
        return m_model->generate(m_model->chatPrompt(messages), settings, onChunk, stop);
    }
    void releaseCache() override { m_model->releaseCache(); }

private:
    std::shared_ptr<LlamaModel> m_model;
};

} // namespace

// Sorts the files by name into weights and projector, whatever order they arrive in. The first of
// each kind wins: given a projector, x.gguf and y.gguf, the model is x.gguf and y.gguf is ignored.
std::shared_ptr<VisualWalkVisionRuntime> LocalVisualWalkRuntimes::loadVision(const QStringList& files,
                                                                             std::stop_token stop)
{
    QString modelPath;
    QString projectorPath;
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        // The test is case-sensitive and skips whatever else lies in the folder.
        if (!name.endsWith(u".gguf"))
            continue;
        if (name.startsWith(ModelCatalogue::visionProjectorPrefix())) {
            if (projectorPath.isEmpty())
                projectorPath = file;
        } else if (modelPath.isEmpty()) {
            modelPath = file;
        }
    }
    // Both halves are required; one without the other is refused here.
    if (modelPath.isEmpty() || projectorPath.isEmpty())
        throw LlmError(
            QStringLiteral("No model file and projector in %1").arg(ModelCatalogue::visionRepoId()));
    corvinta::vlm::LoadOptions options;
    options.threads = m_threads;
    return std::make_shared<LocalVisionRuntime>(
        VisionLanguageModel::load(modelPath, projectorPath, options, stop));
}

std::shared_ptr<VisualWalkTextRuntime> LocalVisualWalkRuntimes::loadText(const QStringList& files,
                                                                         std::stop_token stop)
{
    const auto gguf =
        std::find_if(files.cbegin(), files.cend(), [](const QString& f) { return f.endsWith(u".gguf"); });
    if (gguf == files.cend())
        throw LlmError(QStringLiteral("No model file in %1").arg(ModelCatalogue::textRepoId()));
    corvinta::llm::LoadOptions options;
    options.threads = m_threads;
    return std::make_shared<LocalTextRuntime>(LlamaModel::load(*gguf, options, stop));
}

} // namespace corvinta
