/*
 * Runs a GGUF language model through llama.cpp: loads it on a chosen device, turns chats into
 * prompts, and samples answers one generation at a time. A chat passes through chatPrompt(),
 * tokenize() and decodeTokens() before generateWith() samples token after token and hands text to
 * the caller. The context, its sizes and the active stop token are shared state guarded by
 * m_access, while the weights and vocabulary are read without it. Within one generation the order
 * matters: the stop token is set, the context is emptied or made, the prompt is decoded, and then
 * the first token can be sampled.
 */
#include "LlamaModel.h"

#include "CpuBudget.h"
#include "EngineBackends.h"
#include "EngineLog.h"
#include "Utf8Stream.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <llama-cpp.h>
#include <string>

namespace corvinta::llm {

namespace {

// Concurrent first loads wait here until one of them has finished the set-up. The log hook goes in
// first so that what the backends report while loading already reaches the engine log.
void initBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set([](ggml_log_level level, const char* text,
                         void*) { compute::logEngineLine(u"llama", level, text); },
                      nullptr);
        compute::loadEngineBackends();
        llama_backend_init();
    });
}

// llama.cpp calls this during a decode with the address given as abort_callback_data. Returning
// true makes llama_decode() give up with status 2, which the decode loops treat as a cancellation.
bool stopRequested(void* data)
{
    return static_cast<const std::stop_token*>(data)->stop_requested();
}

// The chain owns the samplers added to it and applies them in the order added, ending in one that
// picks the token. It is built anew for each generation and the prompt is never fed to it, so the
// repetition penalty counts generated tokens and not those of the prompt.
llama_sampler_ptr makeSampler(const llama_vocab* vocab, const GenerationSettings& s)
{
    llama_sampler_ptr chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    if (s.repetitionPenalty)
        llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(llama_vocab_n_tokens(vocab),
                                                                          s.repetitionContextSize,
                                                                          *s.repetitionPenalty, 0.0f, 0.0f));
    // At zero or below there is no distribution to draw from, so topP and the seed play no part.
    // The penalty added above still shifts which token is the most likely.
    if (s.temperature <= 0.0f) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_greedy());
        return chain;
    }
    // Temperature first, then the nucleus of the scaled distribution.
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(s.temperature));
    // At 1.0 the nucleus is the whole distribution, so the step is left out. The last argument
    // keeps at least one candidate however small topP is.
    if (s.topP < 1.0f)
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(s.topP, 1));
    // The drawing step must come last, since it chooses from what the earlier steps left.
    // LLAMA_DEFAULT_SEED makes llama.cpp take a random seed.
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(s.seed.value_or(LLAMA_DEFAULT_SEED)));
    return chain;
}

// Returns raw bytes that may end inside a UTF-8 character, so callers join them through Utf8Stream
// before making a QString. Special tokens are not rendered, as the last argument is false.
std::string tokenPiece(const llama_vocab* vocab, llama_token token)
{
    char buffer[256];
    int n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
    // A negative result is the size needed with its sign turned: -300 means the piece has 300
    // bytes, and the second call gets a buffer of that size.
    if (n >= 0)
        return std::string(buffer, size_t(n));
    std::string large(size_t(-n), '\0');
    n = llama_token_to_piece(vocab, token, large.data(), int(large.size()), 0, false);
    return n >= 0 ? large.substr(0, size_t(n)) : std::string();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// toStdString() writes UTF-8, which message() relies on when it reads what() back.
LlmError::LlmError(const QString& message) : std::runtime_error(message.toStdString()) {}

// An empty text adds no piece. A template with nothing between two messages therefore leaves no
// empty entry in pieces().
Prompt& Prompt::addScaffolding(const QString& text)
{
    if (!text.isEmpty())
        m_pieces.append({Kind::Scaffolding, text});
    return *this;
}

Prompt& Prompt::addContent(const QString& text)
{
    if (!text.isEmpty())
        m_pieces.append({Kind::Content, text});
    return *this;
}

// The place in the list is the image's place in the prompt, so this has to be called before the
// content the image precedes.
Prompt& Prompt::addImage()
{
    m_pieces.append({Kind::Image, QString()});
    return *this;
}

bool Prompt::hasImage() const
{
    return std::any_of(m_pieces.cbegin(), m_pieces.cend(),
                       [](const Piece& p) { return p.kind == Kind::Image; });
}

QString Prompt::text() const
{
    QString all;
    for (const Piece& piece : m_pieces)
        all += piece.kind == Kind::Image ? QStringLiteral("<image>") : piece.text;
    return all;
}

struct LlamaModel::Handles
{
    // Destruction order: the context before the thread pool it computes on and the model it
    // was made from.
    llama_model_ptr model;
    // Null until the first context is made, then kept even when releaseCache() frees the context.
    std::unique_ptr<compute::EngineThreadPool> threadPool;
    // Null before the first ensureContext(), after releaseCache(), and after a failed attempt to
    // make a context.
    llama_context_ptr context;
};

// The handles must already hold a loaded model, because the vocabulary is read here.
LlamaModel::LlamaModel(QString path, std::unique_ptr<Handles> handles, int threads,
                       compute::ModelDevice device)
    : m_path(std::move(path)), m_threads(threads), m_device(std::move(device)), m_handles(std::move(handles))
{
    // Added tokens that the tokenizer matches in any text, special parsing or not ("<think>"
    // in Qwen3): content must be kept from turning into them.
    const llama_vocab* vocab = llama_model_get_vocab(m_handles->model.get());
    const int count = llama_vocab_n_tokens(vocab);
    for (llama_token id = 0; id < count; ++id) {
        if (llama_vocab_get_attr(vocab, id) & LLAMA_TOKEN_ATTR_USER_DEFINED) {
            const char* text = llama_vocab_get_text(vocab, id);
            if (text && std::strlen(text) > 1)
                m_literalTokens.emplace_back(text);
        }
    }
    std::sort(m_literalTokens.begin(), m_literalTokens.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

// Appends to out and never clears it, so pieces and halves of a piece line up in call order.
// Content that holds an added token's text is cut in two and each half goes through this method
// again, while scaffolding goes straight to the tokenizer.
void LlamaModel::tokenizeText(const std::string& text, bool special, bool addSpecial,
                              std::vector<int32_t>& out) const
{
    const llama_vocab* vocab = llama_model_get_vocab(m_handles->model.get());
    if (!special) {
        // Content: an added token's text is split after its first character, so it stays text.
        size_t best = std::string::npos;
        const std::string* match = nullptr;
        for (const std::string& literal : m_literalTokens) {
            const size_t at = text.find(literal);
            // The earliest match wins, and at the same position the longest one.
            if (at != std::string::npos && (at < best || (at == best && literal.size() > match->size()))) {
                best = at;
                match = &literal;
            }
        }
        if (match) {
            // After the first character, so no UTF-8 sequence is cut.
            const unsigned char lead = static_cast<unsigned char>(text[best]);
            // The lead byte tells how many bytes the character has. In "a <think> b" the match is
            // at 2 and "<" is one byte, so the cut is at 3 and the halves are "a <" and "think>
            // b".
            const size_t first = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            const size_t cut = std::min(text.size(), best + first);
            tokenizeText(text.substr(0, cut), false, addSpecial, out);
            // Only the left half may carry the tokens that belong at the start of a prompt;
            // passing addSpecial on here would put them in the middle of the text.
            tokenizeText(text.substr(cut), false, false, out);
            return;
        }
    }
    // Not even a start token is added for empty text, so a prompt without text gives no tokens and
    // generate() can reject it.
    if (text.empty())
        return;
    // One token per byte plus a few added ones is normally enough. If not, the negative result
    // gives the count needed and the call is repeated once with that much room.
    std::vector<llama_token> tokens(text.size() + 8);
    int n = llama_tokenize(vocab, text.data(), int(text.size()), tokens.data(), int(tokens.size()),
                           addSpecial, special);
    if (n < 0) {
        tokens.resize(size_t(-n));
        n = llama_tokenize(vocab, text.data(), int(text.size()), tokens.data(), int(tokens.size()),
                           addSpecial, special);
    }
    if (n < 0)
        throw LlmError(QStringLiteral("The prompt could not be tokenized"));
    out.insert(out.end(), tokens.begin(), tokens.begin() + n);
}

// Defined here because destroying the unique_ptr needs the complete Handles type, which the header
// only declares.
LlamaModel::~LlamaModel() = default;

// The pointer is borrowed: the weights go with this object, so the caller must keep the model
// alive while using it.
llama_model* LlamaModel::handle() const
{
    return m_handles->model.get();
}

std::shared_ptr<LlamaModel> LlamaModel::load(const QString& path, const LoadOptions& options,
                                             std::stop_token stop)
{
    initBackend();
    llama_model_params params = llama_model_default_params();
    // Holds addresses of this call's own variables. That works because llama.cpp calls the
    // progress callback only while the load call runs.
    struct LoadWatch
    {
        const std::stop_token* stop;
        const std::function<void(float)>* progress;
    } watch{&stop, &options.progress};
    // The callback must be a plain function pointer, so the lambda captures nothing and gets its
    // state through the user data. Returning false ends the load with a null model, which looks
    // like a failure until the stop token is asked.
    params.progress_callback = [](float fraction, void* data) {
        const auto* w = static_cast<const LoadWatch*>(data);
        if (*w->progress)
            (*w->progress)(fraction);
        return !w->stop->stop_requested();
    };
    params.progress_callback_user_data = &watch;
    const QByteArray file = path.toUtf8();

    compute::ModelDevice device;
    // This reason stays when the footprint cannot be read; otherwise the whole device value is
    // replaced by the choice below.
    device.reason = QStringLiteral("the model's layers could not be read");
    if (std::optional<compute::ModelFootprint> footprint = compute::ggufFootprint(path)) {
        // Counted before the choice, so the device is picked for the model and its companion
        // together.
        footprint->wholeBytes += options.companionBytes;
        device = compute::chooseModelDevice(*footprint, options.device);
    }
    // Only the device chosen, never every GPU ggml lists; an empty list is the CPU alone.
    ggml_backend_dev_t devices[] = {device.device, nullptr};
    params.devices = devices;
    params.n_gpu_layers = device.layers;
    auto handles = std::make_unique<Handles>();
    handles->model.reset(llama_model_load_from_file(file.constData(), params));
    // A cancelled load also returns null, so the stop is checked first; otherwise a cancellation
    // would start a second full load on the CPU.
    if (!handles->model && device.onGpu() && !stop.stop_requested()) {
        device = compute::cpuAfter(device, QStringLiteral("loading"));
        devices[0] = nullptr;
        params.n_gpu_layers = 0;
        handles->model.reset(llama_model_load_from_file(file.constData(), params));
    }
    if (!handles->model) {
        if (stop.stop_requested())
            throw LlmError(QStringLiteral("Loading %1 was cancelled").arg(path));
        // A file placed by hand may be anything: llama.cpp refuses what it cannot read (a
        // truncated file, another architecture, a damaged header) and logs why.
        if (!QFileInfo(path).isFile())
            throw LlmError(QStringLiteral("Language model file not found: ") + path);
        throw LlmError(QStringLiteral("Not a usable language model: ") + path);
    }
    compute::logModelDevice(u"LlamaModel", path, device);
    const int threads = options.threads > 0 ? options.threads : compute::engineThreadCount();
    // The constructor is private, which rules out make_shared. The device is moved here, so it has
    // to be logged before.
    std::shared_ptr<LlamaModel> loaded(new LlamaModel(path, std::move(handles), threads, std::move(device)));
    // The context is made with the default prefill step. A first generation that asks for another
    // step makes its own context and gains nothing from this one.
    if (options.contextTokens > 0) {
        if (stop.stop_requested())
            throw LlmError(QStringLiteral("Loading %1 was cancelled").arg(path));
        // ensureContext() expects the access to be held, although no other thread can have this
        // model yet.
        std::lock_guard access(loaded->m_access);
        loaded->ensureContext(options.contextTokens, GenerationSettings{}.prefillBatch);
    }
    return loaded;
}

int LlamaModel::trainedContextLength() const
{
    return llama_model_n_ctx_train(m_handles->model.get());
}

QString LlamaModel::chatTemplate() const
{
    const char* tmpl = llama_model_chat_template(m_handles->model.get(), nullptr);
    return tmpl ? QString::fromUtf8(tmpl) : QString();
}

// Applies the template to numbered placeholders, then walks through the result and puts each
// message's content, as its own piece, where its placeholder stood.
Prompt LlamaModel::chatPrompt(const QList<ChatMessage>& messages) const
{
    const char* tmpl = llama_model_chat_template(m_handles->model.get(), nullptr);
    if (!tmpl)
        throw LlmError(QStringLiteral("The model has no chat template"));

    // Counts the messages the template sees. For user, assistant, user, assistant it is 3: the
    // last answer is a prefilled start and the earlier one is ordinary history.
    qsizetype templated = messages.size();
    while (templated > 0 && messages[templated - 1].role == u"assistant")
        --templated;
    // Reached by an empty list as well as by one with nothing but assistant messages.
    if (templated == 0)
        throw LlmError(QStringLiteral("A chat needs a message before the assistant's answer"));

    // The template is applied to placeholders, never to the content itself: the result is all
    // scaffolding, and each placeholder marks where a message's content goes.
    auto placeholder = [](qsizetype i) {
        // The private-use characters on both sides act as brackets, so the mark for message 1 is
        // not found inside the mark for message 11.
        return QString(QChar(0xE000)) + QString::number(i) + QChar(0xE001);
    };
    // The chat entries below hold raw pointers into these byte arrays, so they must live until the
    // template has been applied for the last time. Each message stores its role and then its
    // placeholder.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(templated) * 2);
    std::vector<llama_chat_message> chat;
    for (qsizetype i = 0; i < templated; ++i) {
        storage.push_back(messages[i].role.toUtf8());
        storage.push_back(placeholder(i).toUtf8());
        chat.push_back({storage[storage.size() - 2].constData(), storage.back().constData()});
    }
    std::vector<char> buffer(size_t(templated) * 64 + 256);
    int n =
        llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(), int(buffer.size()));
    // The return value is the full length even when the buffer was too small, so one resize to it
    // is enough.
    if (n > int(buffer.size())) {
        buffer.resize(size_t(n));
        n = llama_chat_apply_template(tmpl, chat.data(), chat.size(), true, buffer.data(),
                                      int(buffer.size()));
    }
    if (n < 0)
        throw LlmError(QStringLiteral("The model's chat template is not supported"));

    const QString scaffolding = QString::fromUtf8(buffer.data(), n);
    Prompt prompt;
    qsizetype at = 0;
    for (qsizetype i = 0; i < templated; ++i) {
        const QString mark = placeholder(i);
        const qsizetype found = scaffolding.indexOf(mark, at);
        // The search starts after the previous mark. A message that the template drops, moves
        // ahead of an earlier one or repeats further on therefore ends in an error, not in a
        // prompt with content lost or misplaced.
        if (found < 0 || scaffolding.indexOf(mark, found + mark.size()) >= 0)
            throw LlmError(QStringLiteral("The model's chat template does not keep message text whole"));
        prompt.addScaffolding(scaffolding.mid(at, found - at));
        if (messages[i].image)
            prompt.addImage();
        prompt.addContent(messages[i].content);
        at = found + mark.size();
    }
    // The rest includes the opening of the assistant's turn, so the prefilled text added next
    // continues that turn directly.
    prompt.addScaffolding(scaffolding.mid(at));
    for (qsizetype i = templated; i < messages.size(); ++i)
        prompt.addScaffolding(messages[i].content);
    return prompt;
}

// Each piece is tokenized on its own, so no token spans the border between scaffolding and
// content. Only the first piece may get the tokens that belong at the start of a prompt.
std::vector<int32_t> LlamaModel::tokenize(const Prompt& prompt) const
{
    std::vector<llama_token> all;
    bool first = true;
    for (const Prompt::Piece& piece : prompt.pieces()) {
        if (piece.kind == Prompt::Kind::Image)
            throw LlmError(QStringLiteral("A text model cannot read an image"));
        tokenizeText(piece.text.toStdString(), piece.kind == Prompt::Kind::Scaffolding, first, all);
        first = false;
    }
    return all;
}

// The caller must hold m_access. Afterwards the context is empty and has room for neededTokens, up
// to the model's trained length.
void LlamaModel::ensureContext(int neededTokens, int batch)
{
    // A larger context will do, but the batch must be equal because its size is fixed when the
    // context is made.
    if (m_handles->context && m_contextTokens >= neededTokens && m_contextBatch == batch) {
        // The cells' bookkeeping only: a free cell is masked out of attention, so its old
        // values are never read, and rewriting the whole cache would cost a pass over it.
        llama_memory_clear(llama_get_memory(m_handles->context.get()), false);
        return;
    }
    // Freed before the new one is made, so two KV caches never take memory at once. If making it
    // fails, the old sizes remain in the fields, which is why their readers test the context
    // pointer first.
    m_handles->context.reset();
    llama_context_params params = llama_context_default_params();
    // Room for the whole exchange, rounded up so that similar requests reuse the context.
    const int trained = std::max(1, trainedContextLength());
    // 1500 needed tokens give 2048, 2048 stay 2048 and 2049 give 3072. The trained length caps the
    // result even when it is no multiple of 1024.
    params.n_ctx = uint32_t(std::min(trained, (neededTokens + 1023) / 1024 * 1024));
    params.n_batch = uint32_t(batch);
    params.n_ubatch = uint32_t(batch);
    params.n_seq_max = 1;
    params.n_threads = m_threads;
    params.n_threads_batch = m_threads;
    params.no_perf = true;
    params.abort_callback = stopRequested;
    // The address of the member, not of one call's token: a kept context sees whichever stop token
    // the current generation has stored there.
    params.abort_callback_data = &m_activeStop;
    llama_context* context = llama_init_from_model(m_handles->model.get(), params);
    if (!context)
        throw LlmError(QStringLiteral("Could not create a context of %1 tokens").arg(params.n_ctx));
    // One pool for the model's lifetime: a context without one starts and joins its worker
    // threads at every decode, that is at every generated token.
    if (!m_handles->threadPool)
        m_handles->threadPool = std::make_unique<compute::EngineThreadPool>(m_threads);
    if (m_handles->threadPool->get())
        llama_attach_threadpool(context, m_handles->threadPool->get(), m_handles->threadPool->get());
    m_handles->context.reset(context);
    m_contextTokens = int(params.n_ctx);
    m_contextBatch = batch;
}

GenerationResult LlamaModel::generate(const Prompt& prompt, const GenerationSettings& settings,
                                      const ChunkCallback& onChunk, std::stop_token stop)
{
    const auto tokenizeStart = std::chrono::steady_clock::now();
    // Tokenizing reads only immutable state, so it is done before generateWith() takes the
    // exclusive access and does not hold up another generation.
    const std::vector<llama_token> tokens = tokenize(prompt);
    const double tokenizeSeconds = secondsSince(tokenizeStart);
    if (tokens.empty())
        throw LlmError(QStringLiteral("The prompt is empty"));
    // Capturing the tokens by reference is enough, since generateWith() runs the prefill before it
    // returns.
    const Prefill prefill = [&tokens, stop](llama_context* context, int batch) {
        return decodeTokens(context, tokens, 0, batch, stop);
    };
    GenerationResult result = generateWith(int(tokens.size()), settings, prefill, onChunk, stop);
    result.tokenizeSeconds = tokenizeSeconds;
    return result;
}

// batch must be at least 1, or the loop would not advance; generateWith() makes sure of that for
// its prefill. With 1200 tokens and a batch of 512 the decodes take 512, 512 and 176 tokens.
int LlamaModel::decodeTokens(llama_context* context, const std::vector<int32_t>& tokens, int position,
                             int batch, std::stop_token stop)
{
    // The deleter frees the arrays inside the batch and then the struct, also when a failed decode
    // throws.
    std::unique_ptr<llama_batch, void (*)(llama_batch*)> chunk(new llama_batch(llama_batch_init(batch, 0, 1)),
                                                               [](llama_batch* b) {
                                                                   llama_batch_free(*b);
                                                                   delete b;
                                                               });
    for (size_t offset = 0; offset < tokens.size(); offset += size_t(batch)) {
        const int count = int(std::min(tokens.size() - offset, size_t(batch)));
        chunk->n_tokens = count;
        for (int i = 0; i < count; ++i) {
            chunk->token[i] = tokens[offset + size_t(i)];
            chunk->pos[i] = position + int(offset) + i;
            chunk->n_seq_id[i] = 1;
            chunk->seq_id[i][0] = 0;
            // Logits are asked for at the very last token alone, as the first sampled token
            // depends on nothing else.
            chunk->logits[i] = offset + size_t(i) + 1 == tokens.size();
        }
        const int status = llama_decode(context, *chunk);
        // Tested before the failure check, so a decode that ends badly after a stop counts as
        // cancelled and does not throw.
        if (stop.stop_requested() || status == 2)
            return -1;
        if (status != 0)
            throw LlmError(QStringLiteral("Prompt processing failed (%1)").arg(status));
    }
    return position + int(tokens.size());
}

GenerationResult LlamaModel::generateWith(int promptTokens, const GenerationSettings& settings,
                                          const Prefill& prefill, const ChunkCallback& onChunk,
                                          std::stop_token stop)
{
    std::lock_guard access(m_access);
    GenerationResult result;
    result.promptTokens = promptTokens;
    const int trained = std::max(1, trainedContextLength());
    // Equality is refused too, because it would leave no position for an answer.
    if (promptTokens >= trained)
        throw LlmError(QStringLiteral("The prompt of %1 tokens does not fit the model's %2")
                           .arg(promptTokens)
                           .arg(trained));
    // The answer is cut to the positions left: a trained length of 4096 and a prompt of 4000 allow
    // 96 tokens, even if 256 were asked for.
    const int maxTokens = std::min(std::max(0, settings.maxTokens), trained - promptTokens);
    const int batch = std::max(1, settings.prefillBatch);

    m_activeStop = stop;
    // Drops the stop token on every way out, exceptions included. Being declared after the lock,
    // it is destroyed first, so the member is still written under the exclusive access.
    struct ClearStop
    {
        std::stop_token& token;
        ~ClearStop() { token = {}; }
    } clearStop{m_activeStop};
    const auto contextStart = std::chrono::steady_clock::now();
    ensureContext(promptTokens + maxTokens, batch);
    result.contextSeconds = secondsSince(contextStart);
    llama_context* ctx = m_handles->context.get();
    const llama_vocab* vocab = llama_model_get_vocab(m_handles->model.get());

    const auto promptStart = std::chrono::steady_clock::now();
    int position = prefill(ctx, batch);
    result.promptSeconds = secondsSince(promptStart);
    const auto promptEnd = std::chrono::steady_clock::now();
    // A stop during the prompt returns an empty text with the timings measured so far.
    if (position < 0 || stop.stop_requested()) {
        result.stopReason = StopReason::Cancelled;
        return result;
    }

    auto sampler = makeSampler(vocab, settings);
    Utf8Stream utf8;
    auto deliver = [&](const QString& text) {
        if (text.isEmpty())
            return;
        // Counts from the first text that is complete, not the first token: a token that holds
        // only part of a character delivers nothing yet.
        if (result.text.isEmpty())
            result.firstTokenSeconds = secondsSince(promptEnd);
        result.text += text;
        if (onChunk)
            onChunk(text);
    };
    std::unique_ptr<llama_batch, void (*)(llama_batch*)> next(new llama_batch(llama_batch_init(1, 0, 1)),
                                                              [](llama_batch* b) {
                                                                  llama_batch_free(*b);
                                                                  delete b;
                                                              });
    const auto generationStart = std::chrono::steady_clock::now();
    // Stands when the loop reaches its limit. With maxTokens at 0 the prompt is still processed
    // and the result has this reason and no text.
    result.stopReason = StopReason::MaxTokens;
    while (result.generatedTokens < maxTokens) {
        if (stop.stop_requested()) {
            result.stopReason = StopReason::Cancelled;
            break;
        }
        // Index -1 reads the last logits computed, those of the prompt's final token at first and
        // then those of the token decoded below. The call also records the chosen token in the
        // chain, which the repetition penalty needs.
        llama_token token = llama_sampler_sample(sampler.get(), ctx, -1);
        // The end token is neither counted nor delivered.
        if (llama_vocab_is_eog(vocab, token)) {
            result.stopReason = StopReason::EndOfTurn;
            break;
        }
        ++result.generatedTokens;
        deliver(utf8.push(tokenPiece(vocab, token)));
        // The final token needs no decode because nothing is sampled after it: a limit of 3 takes
        // three samples and two decodes.
        if (result.generatedTokens == maxTokens)
            break;
        // Positions are given explicitly: after an image the next text position is not the
        // token count (models with multi-axis positions).
        next->n_tokens = 1;
        next->token[0] = token;
        next->pos[0] = position++;
        next->n_seq_id[0] = 1;
        next->seq_id[0][0] = 0;
        next->logits[0] = 1;
        const int status = llama_decode(ctx, *next);
        // The token sampled last has already been delivered, so a cancelled result keeps its text.
        if (stop.stop_requested() || status == 2) {
            result.stopReason = StopReason::Cancelled;
            break;
        }
        if (status != 0)
            throw LlmError(QStringLiteral("Generation failed (%1)").arg(status));
    }
    // Flushes bytes of a character that never became complete. It runs after a cancellation as
    // well, so onChunk may get one more piece then.
    deliver(utf8.finish());
    result.generationSeconds = secondsSince(generationStart);
    return result;
}

// Waits for a running generation to end. Passing false resets the cells' bookkeeping and leaves
// the buffers as they are.
void LlamaModel::clearCache()
{
    std::lock_guard access(m_access);
    if (m_handles->context)
        llama_memory_clear(llama_get_memory(m_handles->context.get()), false);
}

int LlamaModel::contextTokens() const
{
    std::lock_guard access(m_access);
    return m_handles->context ? m_contextTokens : 0;
}

// Also waits for a running generation. The weights and the thread pool stay, so the next
// generation pays only for a new context.
void LlamaModel::releaseCache()
{
    std::lock_guard access(m_access);
    m_handles->context.reset();
    m_contextTokens = 0;
    m_contextBatch = 0;
}

} // namespace corvinta::llm
