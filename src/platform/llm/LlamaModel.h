#pragma once
// A GGUF text model on llama.cpp with one generation at a time.
//
//   auto model = llm::LlamaModel::load(path);                       // blocking: worker thread
//   QString prompt = model->chatPrompt({{u"user"_qs, text}, {u"assistant"_qs, prefill}});
//   auto result = model->generate(prompt, settings, onChunk, stop); // blocking: worker thread
//
// Thread rules: load() and generate() block and belong on a worker thread. A model may be
// shared between threads: generate() and releaseCache() take the model's exclusive access (a
// mutex), so two generations never overlap; the other members only read immutable state.
// onChunk runs on the generating thread, inside the exclusive access: it must return quickly
// and must not call back into the model.
//
// Memory: the weights are mapped from the file and returned when the last shared_ptr goes. One
// context (with its KV cache) is kept between generations and emptied at the start of each, so
// no cache carries from one generation to the next; releaseCache() frees it.
//
// Cancellation: a stop requested on the token passed to generate() or load() is checked by
// llama.cpp's abort callback during each decode and between tokens; the call then ends early
// (generate() with StopReason::Cancelled and the text so far, load() with LlmError).
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

struct llama_model;
struct llama_context;

namespace corvinta::compute {
class EngineThreadPool;
}

namespace corvinta::llm {

class LlmError : public std::runtime_error
{
public:
    explicit LlmError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

struct ChatMessage
{
    QString role; // "user", "assistant", "system"
    QString content;
};

struct GenerationSettings
{
    int maxTokens = 256;
    float temperature = 0.0f; // 0 picks the most likely token
    float topP = 1.0f;
    int prefillBatch = 512;                 // prompt tokens per decode step
    std::optional<float> repetitionPenalty; // none: no penalty
    int repetitionContextSize = 20;         // tokens the penalty looks back on
    std::optional<uint32_t> seed;           // none: random
};

enum class StopReason { EndOfTurn, MaxTokens, Cancelled };

struct GenerationResult
{
    QString text;
    StopReason stopReason = StopReason::EndOfTurn;
    int promptTokens = 0;
    int generatedTokens = 0;
    double promptSeconds = 0.0;     // prompt processing
    double generationSeconds = 0.0; // from the first sampled token to the last decode
};

struct LoadOptions
{
    int threads = 0; // 0: the physical cores this process may use (compute::engineThreadCount())
};

class LlamaModel
{
public:
    using ChunkCallback = std::function<void(const QString& chunk)>;

    // Loads the GGUF file; throws LlmError when it cannot be read or the stop is requested.
    static std::shared_ptr<LlamaModel> load(const QString& path, const LoadOptions& options = {},
                                            std::stop_token stop = {});
    ~LlamaModel();
    LlamaModel(const LlamaModel&) = delete;
    LlamaModel& operator=(const LlamaModel&) = delete;

    QString path() const { return m_path; }
    int threads() const { return m_threads; }
    int trainedContextLength() const;

    // The chat template stored in the file (empty when there is none).
    QString chatTemplate() const;

    // The prompt text of a chat. The model's own template is applied to every message up to the
    // last one that is not from the assistant, with the assistant's generation prompt added;
    // trailing assistant messages are a prefilled start of the answer and are appended as raw
    // text. Throws LlmError when the model has no template the runtime knows.
    QString chatPrompt(const QList<ChatMessage>& messages) const;

    std::vector<int32_t> tokenize(const QString& text) const;

    // One generation: text chunks go to onChunk in order; the full text is in the result.
    // Throws LlmError when the prompt does not fit the model or a decode fails.
    GenerationResult generate(const QString& prompt, const GenerationSettings& settings,
                              const ChunkCallback& onChunk = {}, std::stop_token stop = {});

    // Frees the context and its KV cache (the next generation makes a new one).
    void releaseCache();

private:
    struct ModelDeleter
    {
        void operator()(llama_model* model) const;
    };
    struct ContextDeleter
    {
        void operator()(llama_context* context) const;
    };

    LlamaModel(QString path, llama_model* model, int threads);
    void ensureContext(int neededTokens, int batch);

    QString m_path;
    int m_threads = 1;
    std::mutex m_access;
    std::stop_token m_activeStop; // read by the abort callback during a generation
    // Destruction order: the context before the thread pool it computes on and the model it
    // was made from.
    std::unique_ptr<llama_model, ModelDeleter> m_model;
    std::unique_ptr<compute::EngineThreadPool> m_threadPool;
    std::unique_ptr<llama_context, ContextDeleter> m_context;
    int m_contextTokens = 0;
    int m_contextBatch = 0;
};

} // namespace corvinta::llm
