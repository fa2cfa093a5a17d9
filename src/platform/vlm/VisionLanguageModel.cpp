#include "VisionLanguageModel.h"

#include "CpuBudget.h"
#include "EngineBackends.h"
#include "Log.h"
#include "Utf8Stream.h"

#include <QByteArray>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>
#include <thread>
#include <vector>

namespace corvinta::vlm {

namespace {

void routeLog(ggml_log_level level, const char* text, void*)
{
    if (level != GGML_LOG_LEVEL_ERROR && level != GGML_LOG_LEVEL_WARN)
        return;
    const QString line = QString::fromUtf8(text).trimmed();
    if (!line.isEmpty())
        logLine(u"mtmd", line);
}

void initBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(routeLog, nullptr);
        mtmd_log_set(routeLog, nullptr);
        mtmd_helper_log_set(routeLog, nullptr);
        compute::loadEngineBackends();
        llama_backend_init();
    });
}

bool stopRequested(void* data)
{
    return static_cast<const std::stop_token*>(data)->stop_requested();
}

struct SamplerDeleter
{
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};
struct BitmapDeleter
{
    void operator()(mtmd_bitmap* bitmap) const { mtmd_bitmap_free(bitmap); }
};
struct ChunksDeleter
{
    void operator()(mtmd_input_chunks* chunks) const { mtmd_input_chunks_free(chunks); }
};
struct BatchDeleter
{
    void operator()(llama_batch* batch) const
    {
        llama_batch_free(*batch);
        delete batch;
    }
};

std::unique_ptr<llama_sampler, SamplerDeleter> makeSampler(const llama_vocab* vocab,
                                                           const GenerationSettings& s)
{
    std::unique_ptr<llama_sampler, SamplerDeleter> chain(
        llama_sampler_chain_init(llama_sampler_chain_default_params()));
    if (s.repetitionPenalty)
        llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(llama_vocab_n_tokens(vocab),
                                                                          s.repetitionContextSize,
                                                                          *s.repetitionPenalty, 0.0f, 0.0f));
    if (s.temperature <= 0.0f) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_greedy());
        return chain;
    }
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(s.temperature));
    if (s.topP < 1.0f)
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(s.topP, 1));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(s.seed.value_or(LLAMA_DEFAULT_SEED)));
    return chain;
}

std::string tokenPiece(const llama_vocab* vocab, llama_token token)
{
    char buffer[256];
    int n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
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

void VisionLanguageModel::ModelDeleter::operator()(llama_model* model) const
{
    llama_model_free(model);
}
void VisionLanguageModel::ContextDeleter::operator()(llama_context* context) const
{
    llama_free(context);
}
void VisionLanguageModel::ProjectorDeleter::operator()(mtmd_context* context) const
{
    mtmd_free(context);
}

VisionLanguageModel::VisionLanguageModel(QString modelPath, int threads, QSize imageTarget)
    : m_modelPath(std::move(modelPath)), m_threads(threads), m_imageTarget(imageTarget)
{
}

VisionLanguageModel::~VisionLanguageModel() = default;

std::shared_ptr<VisionLanguageModel> VisionLanguageModel::load(const QString& modelPath,
                                                               const QString& projectorPath,
                                                               const LoadOptions& options,
                                                               std::stop_token stop)
{
    initBackend();
    const int threads = options.threads > 0 ? options.threads : compute::engineThreadCount();
    std::shared_ptr<VisionLanguageModel> self(
        new VisionLanguageModel(modelPath, threads, options.imageTarget));

    llama_model_params params = llama_model_default_params();
    params.progress_callback = [](float, void* data) { return !stopRequested(data); };
    params.progress_callback_user_data = &stop;
    const QByteArray modelFile = modelPath.toUtf8();
    self->m_model.reset(llama_model_load_from_file(modelFile.constData(), params));
    if (!self->m_model) {
        if (stop.stop_requested())
            throw LlmError(QStringLiteral("Loading %1 was cancelled").arg(modelPath));
        throw LlmError(QStringLiteral("Could not load the model file %1").arg(modelPath));
    }
    if (stop.stop_requested())
        throw LlmError(QStringLiteral("Loading %1 was cancelled").arg(modelPath));

    mtmd_context_params projectorParams = mtmd_context_params_default();
    projectorParams.use_gpu = false;
    projectorParams.n_threads = threads;
    projectorParams.print_timings = false;
    projectorParams.warmup = false;
    projectorParams.progress_callback = [](float, void* data) { return !stopRequested(data); };
    projectorParams.progress_callback_user_data = &stop;
    const QByteArray projectorFile = projectorPath.toUtf8();
    self->m_projector.reset(
        mtmd_init_from_file(projectorFile.constData(), self->m_model.get(), projectorParams));
    if (!self->m_projector) {
        if (stop.stop_requested())
            throw LlmError(QStringLiteral("Loading %1 was cancelled").arg(projectorPath));
        throw LlmError(QStringLiteral("Could not load the vision projector %1").arg(projectorPath));
    }
    if (!mtmd_support_vision(self->m_projector.get()))
        throw LlmError(QStringLiteral("The projector %1 does not take images").arg(projectorPath));
    return self;
}

QImage VisionLanguageModel::prepareImage(const QString& imagePath, QSize target)
{
    QImageReader reader(imagePath);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (target.isValid() && (image.width() > target.width() || image.height() > target.height()))
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGB888);
}

QString VisionLanguageModel::userPrompt(const QString& text) const
{
    const QString content = QString::fromUtf8(mtmd_default_marker()) + text;
    const QByteArray contentBytes = content.toUtf8();
    const llama_chat_message message{"user", contentBytes.constData()};
    const char* tmpl = llama_model_chat_template(m_model.get(), nullptr);
    if (!tmpl)
        throw LlmError(QStringLiteral("The model has no chat template"));
    std::vector<char> buffer(size_t(contentBytes.size()) * 2 + 256);
    int n = llama_chat_apply_template(tmpl, &message, 1, true, buffer.data(), int(buffer.size()));
    if (n > int(buffer.size())) {
        buffer.resize(size_t(n));
        n = llama_chat_apply_template(tmpl, &message, 1, true, buffer.data(), int(buffer.size()));
    }
    if (n < 0)
        throw LlmError(QStringLiteral("The model's chat template is not supported"));
    return QString::fromUtf8(buffer.data(), n);
}

void VisionLanguageModel::ensureContext(int neededTokens, int batch)
{
    if (m_context && m_contextTokens >= neededTokens && m_contextBatch == batch) {
        llama_memory_clear(llama_get_memory(m_context.get()), true);
        return;
    }
    m_context.reset();
    llama_context_params params = llama_context_default_params();
    const int trained = std::max(1, llama_model_n_ctx_train(m_model.get()));
    params.n_ctx = uint32_t(std::min(trained, (neededTokens + 1023) / 1024 * 1024));
    params.n_batch = uint32_t(batch);
    params.n_ubatch = uint32_t(batch);
    params.n_seq_max = 1;
    params.n_threads = m_threads;
    params.n_threads_batch = m_threads;
    params.no_perf = true;
    params.abort_callback = stopRequested;
    params.abort_callback_data = &m_activeStop;
    llama_context* context = llama_init_from_model(m_model.get(), params);
    if (!context)
        throw LlmError(QStringLiteral("Could not create a context of %1 tokens").arg(params.n_ctx));
    m_context.reset(context);
    m_contextTokens = int(params.n_ctx);
    m_contextBatch = batch;
}

GenerationResult VisionLanguageModel::describe(const QString& text, const QString& imagePath,
                                               const GenerationSettings& settings,
                                               const ChunkCallback& onChunk, std::stop_token stop)
{
    std::lock_guard access(m_access);
    GenerationResult result;

    const QImage image = prepareImage(imagePath, m_imageTarget);
    if (image.isNull())
        throw LlmError(QStringLiteral("Could not read the image %1").arg(imagePath));
    // mtmd wants tightly packed rows; QImage pads each row to 4 bytes.
    std::vector<unsigned char> rgb(size_t(image.width()) * size_t(image.height()) * 3);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), size_t(image.width()) * 3,
                    rgb.data() + size_t(y) * image.width() * 3);
    std::unique_ptr<mtmd_bitmap, BitmapDeleter> bitmap(
        mtmd_bitmap_init(uint32_t(image.width()), uint32_t(image.height()), rgb.data()));
    if (!bitmap)
        throw LlmError(QStringLiteral("Could not prepare the image %1").arg(imagePath));

    const QByteArray prompt = userPrompt(text).toUtf8();
    const mtmd_input_text input{prompt.constData(), size_t(prompt.size()), /*add_special=*/true,
                                /*parse_special=*/true};
    std::unique_ptr<mtmd_input_chunks, ChunksDeleter> chunks(mtmd_input_chunks_init());
    const mtmd_bitmap* bitmaps[] = {bitmap.get()};
    const int32_t tokenized = mtmd_tokenize(m_projector.get(), chunks.get(), &input, bitmaps, 1);
    if (tokenized != 0)
        throw LlmError(QStringLiteral("The image could not be turned into tokens (%1)").arg(tokenized));

    const int promptTokens = int(mtmd_helper_get_n_tokens(chunks.get()));
    result.promptTokens = promptTokens;
    const int trained = std::max(1, llama_model_n_ctx_train(m_model.get()));
    if (promptTokens >= trained)
        throw LlmError(QStringLiteral("The prompt of %1 tokens does not fit the model's %2")
                           .arg(promptTokens)
                           .arg(trained));
    const int maxTokens = std::min(std::max(0, settings.maxTokens), trained - promptTokens);
    const int batch = std::max(1, settings.prefillBatch);

    m_activeStop = stop;
    struct ClearStop
    {
        std::stop_token& token;
        ~ClearStop() { token = {}; }
    } clearStop{m_activeStop};
    ensureContext(promptTokens + maxTokens, batch);
    llama_context* ctx = m_context.get();
    const llama_vocab* vocab = llama_model_get_vocab(m_model.get());

    const auto promptStart = std::chrono::steady_clock::now();
    llama_pos nPast = 0;
    const int32_t evaluated = mtmd_helper_eval_chunks(m_projector.get(), ctx, chunks.get(), 0, 0, batch,
                                                      /*logits_last=*/true, &nPast);
    result.promptSeconds = secondsSince(promptStart);
    if (stop.stop_requested()) {
        result.stopReason = StopReason::Cancelled;
        return result;
    }
    if (evaluated != 0)
        throw LlmError(QStringLiteral("Prompt processing failed (%1)").arg(evaluated));

    auto sampler = makeSampler(vocab, settings);
    std::unique_ptr<llama_batch, BatchDeleter> next(new llama_batch(llama_batch_init(1, 0, 1)));
    corvinta::llm::Utf8Stream utf8;
    auto deliver = [&](const QString& piece) {
        if (piece.isEmpty())
            return;
        result.text += piece;
        if (onChunk)
            onChunk(piece);
    };
    const auto generationStart = std::chrono::steady_clock::now();
    result.stopReason = StopReason::MaxTokens;
    while (result.generatedTokens < maxTokens) {
        if (stop.stop_requested()) {
            result.stopReason = StopReason::Cancelled;
            break;
        }
        const llama_token token = llama_sampler_sample(sampler.get(), ctx, -1);
        if (llama_vocab_is_eog(vocab, token)) {
            result.stopReason = StopReason::EndOfTurn;
            break;
        }
        ++result.generatedTokens;
        deliver(utf8.push(tokenPiece(vocab, token)));
        if (result.generatedTokens == maxTokens)
            break;
        // Positions are given explicitly: after an image the next text position is nPast,
        // which M-RoPE models need (the image's positions are not its token count).
        next->n_tokens = 1;
        next->token[0] = token;
        next->pos[0] = nPast++;
        next->n_seq_id[0] = 1;
        next->seq_id[0][0] = 0;
        next->logits[0] = 1;
        const int status = llama_decode(ctx, *next);
        if (stop.stop_requested() || status == 2) {
            result.stopReason = StopReason::Cancelled;
            break;
        }
        if (status != 0)
            throw LlmError(QStringLiteral("Generation failed (%1)").arg(status));
    }
    deliver(utf8.finish());
    result.generationSeconds = secondsSince(generationStart);
    return result;
}

void VisionLanguageModel::releaseCache()
{
    std::lock_guard access(m_access);
    m_context.reset();
    m_contextTokens = 0;
    m_contextBatch = 0;
}

} // namespace corvinta::vlm
