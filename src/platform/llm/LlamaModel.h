#pragma once
// A GGUF text model on llama.cpp with one generation at a time.
//
//   auto model = llm::LlamaModel::load(path);                       // blocking: worker thread
//   llm::Prompt prompt = model->chatPrompt({{u"user"_qs, text}, {u"assistant"_qs, prefill}});
//   auto result = model->generate(prompt, settings, onChunk, stop); // blocking: worker thread
//
// Thread rules: load() and generate() block and belong on a worker thread. A model may be
// shared between threads: generate(), clearCache(), releaseCache() and contextTokens() take the
// model's exclusive access (a mutex), so two generations never overlap; the other members only
// read immutable state.
// onChunk runs on the generating thread, inside the exclusive access: it must return quickly
// and must not call back into the model.
//
// Memory: the weights are mapped from the file and returned when the last shared_ptr goes. One
// context (with its KV cache) is kept between generations and emptied at the start of each, so
// no cache carries from one generation to the next. It is made again only when a generation
// needs more positions or another prefill step; clearCache() empties it and keeps it, so the
// next generation does not pay for making it (seconds for a 4B model); releaseCache() and the
// model's end free it.
//
// Prompts: a Prompt keeps the chat template's own text (scaffolding) apart from the content of
// the messages. Scaffolding is tokenised with the model's special tokens, content never is, so a
// transcript or a question holding "<|im_end|>" or "<think>" stays text and cannot rewrite the
// turn structure. Plain text handed to generate() is content.
//
// Device: load() runs the model on a Vulkan GPU with room for it, as many layers as fit, or
// on the CPU (compute::chooseModelDevice()); a GPU on which the load fails leaves the model on
// the CPU. One log line says which and why. Generation threads are the CPU's part either way.
//
// Cancellation: a stop requested on the token passed to generate() or load() is checked by
// llama.cpp's abort callback during each decode and between tokens; the call then ends early
// (generate() with StopReason::Cancelled and the text so far, load() with LlmError).
#include "ModelDevice.h"
#include "RunSpeed.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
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
    bool image = false; // an image stands before the content (the vision layer)
};

// A prompt as pieces of scaffolding (parsed for special tokens), content (never parsed) and
// image places (only the vision layer evaluates those).
class Prompt
{
public:
    enum class Kind { Scaffolding, Content, Image };
    struct Piece
    {
        Kind kind;
        QString text;
        bool operator==(const Piece&) const = default;
    };

    Prompt() = default;
    Prompt(const QString& content) { addContent(content); } // plain text is content

    Prompt& addScaffolding(const QString& text);
    Prompt& addContent(const QString& text);
    Prompt& addImage();

    const QList<Piece>& pieces() const { return m_pieces; }
    bool hasImage() const;
    // The whole text as the model reads it (an image place as "<image>"), for logs and tests.
    QString text() const;

private:
    QList<Piece> m_pieces;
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
    double tokenizeSeconds = 0.0;   // the prompt's text into tokens (generate() only)
    double contextSeconds = 0.0;    // making or emptying the context and its KV cache
    double promptSeconds = 0.0;     // prompt processing
    double firstTokenSeconds = 0.0; // from the end of the prompt to the first piece of text
    double generationSeconds = 0.0; // from the first sampled token to the last decode

    // The counts and times a speed book measures rates from.
    RunMeasurement measurement() const
    {
        return {promptTokens, promptSeconds, generatedTokens, generationSeconds};
    }
};

struct LoadOptions
{
    int threads = 0; // 0: the physical cores this process may use (compute::engineThreadCount())
    // Positions of a context made with the model for generations of the default prefill step,
    // so that the first of them does not wait for it (0: made by the first generation).
    int contextTokens = 0;
    // Fraction of the weights read, 0 to 1, called on the loading thread while load() runs.
    std::function<void(float fraction)> progress{};
    compute::DevicePreference device = compute::DevicePreference::Automatic;
    // Bytes that go on the model's device beside it, in one piece (a vision projector).
    std::uint64_t companionBytes = 0;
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
    // Where the weights are.
    const compute::ModelDevice& device() const { return m_device; }
    int trainedContextLength() const;

    // The chat template stored in the file (empty when there is none).
    QString chatTemplate() const;

    // The prompt of a chat. The model's own template is applied to every message up to the last
    // one that is not from the assistant, with the assistant's generation prompt added; the
    // messages' content stays content. Trailing assistant messages are the system's own
    // prefilled start of the answer and are appended as scaffolding. Throws LlmError when the
    // model has no template the runtime knows or the template does not keep content whole.
    Prompt chatPrompt(const QList<ChatMessage>& messages) const;

    // Throws LlmError for a prompt with an image place.
    std::vector<int32_t> tokenize(const Prompt& prompt) const;

    // One generation: text chunks go to onChunk in order; the full text is in the result.
    // Throws LlmError when the prompt does not fit the model or a decode fails.
    GenerationResult generate(const Prompt& prompt, const GenerationSettings& settings,
                              const ChunkCallback& onChunk = {}, std::stop_token stop = {});

    // For layers built on this one (the vision layer). One generation whose prompt of
    // `promptTokens` positions is evaluated by `prefill` inside this model's exclusive access:
    // it gets the context (emptied, large enough for the prompt and the answer) and the batch
    // size, and returns the position after the prompt, or -1 when it was stopped. Then the
    // answer is sampled as generate() does.
    using Prefill = std::function<int(llama_context* context, int batch)>;
    GenerationResult generateWith(int promptTokens, const GenerationSettings& settings,
                                  const Prefill& prefill, const ChunkCallback& onChunk = {},
                                  std::stop_token stop = {});
    // Decodes tokens at positions from `position` on in batches of `batch`; the logits of the
    // last one are kept. Returns the next position, or -1 when the stop was requested.
    // Throws LlmError when a decode fails. Only inside a Prefill.
    static int decodeTokens(llama_context* context, const std::vector<int32_t>& tokens, int position,
                            int batch, std::stop_token stop);
    llama_model* handle() const;

    // Empties the KV cache and keeps the context and its memory for the next generation.
    void clearCache();
    // Frees the context and its KV cache (the next generation makes a new one).
    void releaseCache();
    // The positions of the kept context, 0 when there is none.
    int contextTokens() const;

private:
    // The engine's handles in llama.cpp's own holders, kept out of this header.
    struct Handles;

    LlamaModel(QString path, std::unique_ptr<Handles> handles, int threads, compute::ModelDevice device);
    // Appends the tokens of one piece: scaffolding parsed for special tokens, content never.
    void tokenizeText(const std::string& text, bool special, bool addSpecial,
                      std::vector<int32_t>& out) const;
    void ensureContext(int neededTokens, int batch);

    QString m_path;
    int m_threads = 1;
    compute::ModelDevice m_device;
    mutable std::mutex m_access;
    std::stop_token m_activeStop;             // read by the abort callback during a generation
    std::unique_ptr<Handles> m_handles;       // never null
    std::vector<std::string> m_literalTokens; // longest first
    int m_contextTokens = 0;
    int m_contextBatch = 0;
};

} // namespace corvinta::llm
