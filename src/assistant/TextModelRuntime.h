#pragma once
// What the assistant needs of a local text-model runtime: load a model by repository id into
// a handle, and stream one generation at a time from that handle. The application passes the
// llama.cpp runtime (LlamaTextModelRuntime); tests may pass their own.
//
//   std::shared_ptr<LoadedTextModel> model = co_await runtime->load(id, onProgress, stop);
//   GenerationStats stats = model->generate(messages, params, [](const QString& piece) { ... }, stop);
//   model->clearCache();
//
// Threads: load() is a coroutine started on the main thread (it may download there and load on
// a worker); generate() and clearCache() block and run on worker threads. A LoadedTextModel
// gives exclusive access: concurrent generate() calls on one model run one after the other.
// Ownership: the model is freed when the last shared_ptr to it goes, so a generation that holds
// its own copy keeps the model alive until it ends.
// Cancellation is cooperative: a stop requested on the token ends the call soon after.
// Errors are thrown as std::exception; what() is a user-facing sentence in UTF-8.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace corvinta {

struct ChatMessage
{
    QString role; // "user" or "assistant"
    QString content;
    bool operator==(const ChatMessage&) const = default;
};

struct GenerationParameters
{
    int maxTokens = 1000;
    float temperature = 0.3f;
    float topP = 0.9f;
    int prefillStepSize = 512; // prompt tokens per decode step
    int kvGroupSize = 64;
    int quantizedKVStart = 0;
    std::optional<int> kvBits;    // none: the KV cache is not quantised
    std::optional<int> maxKVSize; // none: unbounded
    std::optional<float> repetitionPenalty;
    int repetitionContextSize = 20; // tokens
};

// Where one generation's time went, in seconds, from the call to its end.
struct GenerationStats
{
    int promptTokens = 0;
    int generatedTokens = 0;
    double promptTextSeconds = 0.0; // the chat template and tokenising the prompt
    double contextSeconds = 0.0;    // making or emptying the context and its KV cache
    double promptSeconds = 0.0;     // reading the prompt
    double firstTokenSeconds = 0.0; // from the end of the prompt to the first piece of text
    double generationSeconds = 0.0; // from the first sampled token to the end
};

class LoadedTextModel
{
public:
    virtual ~LoadedTextModel() = default;

    // Runs one generation of a chat whose last message may be a prefilled assistant turn: the
    // model continues it. onChunk receives each new piece of text, in order, on the calling
    // thread. Returns when the generation ends (token limit, end of turn) or soon after a stop
    // is requested, with what it measured. Throws on a failure to prepare the input or to
    // generate.
    virtual GenerationStats generate(const QList<ChatMessage>& messages, const GenerationParameters& params,
                                     const std::function<void(const QString&)>& onChunk,
                                     std::stop_token stop) = 0;

    // Empties what a generation leaves behind (the KV cache), so nothing of one answer reaches
    // the next; the context's memory stays for the next generation, which then starts at once,
    // and is returned with the model. Waits for a generation in progress.
    virtual void clearCache() = 0;
};

class TextModelRuntime
{
public:
    virtual ~TextModelRuntime() = default;

    using ProgressCallback = std::function<void(double fraction)>;

    // Fetches the model's files into the model folder when missing, without loading them.
    // A transfer that makes progress is not bounded in time (a stalled one fails), so callers
    // run it before the time-limited load. progress receives fractions from 0 to 1, on any
    // thread. The default has nothing to fetch.
    virtual QCoro::Task<void> fetch(QString modelId, ProgressCallback progress, std::stop_token stop)
    {
        static_cast<void>(modelId);
        static_cast<void>(progress);
        static_cast<void>(stop);
        co_return;
    }

    // Fetches the model's files into the model folder when missing and loads it. progress
    // receives fractions from 0 to 1, on any thread. Throws on failure, also when it stops
    // early because a stop was requested. A null result without an error means no model.
    virtual QCoro::Task<std::shared_ptr<LoadedTextModel>> load(QString modelId, ProgressCallback progress,
                                                               std::stop_token stop) = 0;
};

} // namespace corvinta
