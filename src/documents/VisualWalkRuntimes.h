#pragma once
// The two models of a visual walk as the service uses them, and the loader that makes them from
// their repositories' files. The service is given a loader; LocalVisualWalkRuntimes is the one
// on the local engines (llama.cpp and its vision projector).
//
//   auto runtimes = std::make_shared<LocalVisualWalkRuntimes>(threads);
//   std::shared_ptr<VisualWalkVisionRuntime> vision = runtimes->loadVision(files, stop); // worker
//   GenerationResult r = vision->describe(prompt, jpegPath, settings, stop);            // worker
//
// Thread rules: the loads, describe() and generate() block and run on a worker thread;
// promptTokens() and releaseCache() are called on the service's thread between generations.
// Every member reports a failure by throwing. A runtime is freed when its last shared_ptr goes.
#include "LlamaModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stop_token>

namespace corvinta {

class VisualWalkVisionRuntime
{
public:
    virtual ~VisualWalkVisionRuntime() = default;
    // One answer about one image: `prompt` is the user's text, the image stands before it.
    virtual corvinta::llm::GenerationResult describe(const QString& prompt, const QString& imagePath,
                                                     const corvinta::llm::GenerationSettings& settings,
                                                     std::stop_token stop) = 0;
    virtual void releaseCache() = 0;
};

class VisualWalkTextRuntime
{
public:
    using ChunkCallback = std::function<void(const QString& chunk)>;
    virtual ~VisualWalkTextRuntime() = default;
    // The length in tokens of the chat's prompt.
    virtual int promptTokens(const QList<corvinta::llm::ChatMessage>& messages) const = 0;
    // One answer to the chat; a trailing assistant message is the answer's prefilled start.
    virtual corvinta::llm::GenerationResult generate(const QList<corvinta::llm::ChatMessage>& messages,
                                                     const corvinta::llm::GenerationSettings& settings,
                                                     const ChunkCallback& onChunk, std::stop_token stop) = 0;
    virtual void releaseCache() = 0;
};

class VisualWalkRuntimes
{
public:
    virtual ~VisualWalkRuntimes() = default;
    // `files`: what the hub placed in the model's folder. Never null: a failure throws.
    virtual std::shared_ptr<VisualWalkVisionRuntime> loadVision(const QStringList& files,
                                                                std::stop_token stop) = 0;
    virtual std::shared_ptr<VisualWalkTextRuntime> loadText(const QStringList& files,
                                                            std::stop_token stop) = 0;
};

// The vision-language model (the weights and the "mmproj" projector of its repository) and the
// text model (the repository's first GGUF file) on llama.cpp.
class LocalVisualWalkRuntimes : public VisualWalkRuntimes
{
public:
    // threads: inference threads of each model, 0 for the engines' default.
    explicit LocalVisualWalkRuntimes(int threads = 0) : m_threads(threads) {}
    std::shared_ptr<VisualWalkVisionRuntime> loadVision(const QStringList& files,
                                                        std::stop_token stop) override;
    std::shared_ptr<VisualWalkTextRuntime> loadText(const QStringList& files, std::stop_token stop) override;

private:
    int m_threads = 0;
};

} // namespace corvinta
