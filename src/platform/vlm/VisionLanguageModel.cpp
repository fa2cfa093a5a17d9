/*
 * Answers a text prompt about an image with a llama.cpp text model and an mtmd projector. load()
 * brings up the text model first, because the projector is created against its handle and follows
 * its device. describe() reads and shrinks the image, cuts the chat prompt into text and image
 * runs, and hands the text model a prefill function that feeds those runs into the context in
 * order before generation starts. Failures are thrown as LlmError.
 */
#include "VisionLanguageModel.h"

#include "CpuBudget.h"
#include "EngineBackends.h"
#include "EngineLog.h"
#include "Utf8Stream.h"

#include <QByteArray>
#include <QFileInfo>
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
    corvinta::compute::logEngineLine(u"mtmd", level, text);
}

// The text layer initialises the backend; the projector's logs are routed once here.
void routeProjectorLogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mtmd_log_set(routeLog, nullptr);
        mtmd_helper_log_set(routeLog, nullptr);
    });
}

// data has to point to a stop token that outlives the call it is passed to.
bool stopRequested(void* data)
{
    return static_cast<const std::stop_token*>(data)->stop_requested();
}

} // namespace

struct VisionLanguageModel::Handles
{
    mtmd::context_ptr projector;
};

VisionLanguageModel::VisionLanguageModel(QString modelPath, int threads, QSize imageTarget)
    : m_modelPath(std::move(modelPath)), m_threads(threads), m_imageTarget(imageTarget),
      m_handles(std::make_unique<Handles>())
{
}

VisionLanguageModel::~VisionLanguageModel() = default;

std::shared_ptr<VisionLanguageModel> VisionLanguageModel::load(const QString& modelPath,
                                                               const QString& projectorPath,
                                                               const LoadOptions& options,
                                                               std::stop_token stop)
{
    corvinta::llm::LoadOptions textOptions;
    textOptions.threads = options.threads;
    textOptions.device = options.device;
    // The projector goes on the text model's device, so that device must hold it too.
    textOptions.companionBytes = std::uint64_t(std::max<qint64>(0, QFileInfo(projectorPath).size()));
    std::shared_ptr<corvinta::llm::LlamaModel> text =
        corvinta::llm::LlamaModel::load(modelPath, textOptions, stop);
    // Checked before the projector is touched, so a stop during the text model's load does not
    // start a second one.
    if (stop.stop_requested())
        throw LlmError(QStringLiteral("Loading %1 was cancelled").arg(modelPath));
    routeProjectorLogs();
    // The thread count is the one the text model reports, not the one asked for, so the projector
    // runs with the same number. It is read here, before text is moved from.
    std::shared_ptr<VisionLanguageModel> self(
        new VisionLanguageModel(modelPath, text->threads(), options.imageTarget));
    self->m_text = std::move(text);

    mtmd_context_params projectorParams = mtmd_context_params_default();
    const corvinta::compute::ModelDevice& device = self->m_text->device();
    projectorParams.use_gpu = device.onGpu();
    projectorParams.device = device.device;
    projectorParams.n_threads = self->m_threads;
    projectorParams.print_timings = false;
    projectorParams.warmup = false;
    // Returning false makes mtmd give up the load. The lambda captures nothing, as a C callback
    // requires, and gets the token through the user data pointer.
    projectorParams.progress_callback = [](float, void* data) { return !stopRequested(data); };
    projectorParams.progress_callback_user_data = &stop;
    const QByteArray projectorFile = projectorPath.toUtf8();
    self->m_handles->projector.reset(
        mtmd_init_from_file(projectorFile.constData(), self->m_text->handle(), projectorParams));
    // Only the projector falls back to the CPU; the text model stays on the GPU. A stop also
    // leaves the projector null and is not a reason to try again.
    if (!self->m_handles->projector && device.onGpu() && !stop.stop_requested()) {
        corvinta::compute::logModelDevice(u"VisionLanguageModel", projectorPath,
                                          corvinta::compute::cpuAfter(device, QStringLiteral("loading")));
        projectorParams.use_gpu = false;
        projectorParams.device = nullptr;
        self->m_handles->projector.reset(
            mtmd_init_from_file(projectorFile.constData(), self->m_text->handle(), projectorParams));
    }
    if (!self->m_handles->projector) {
        // A cancelled load leaves no projector either, so the token decides which of the two
        // errors is reported.
        if (stop.stop_requested())
            throw LlmError(QStringLiteral("Loading %1 was cancelled").arg(projectorPath));
        throw LlmError(QStringLiteral("Could not load the vision projector %1").arg(projectorPath));
    }
    // mtmd also loads projectors for audio alone, which would fail only later, at the first image.
    if (!mtmd_support_vision(self->m_handles->projector.get()))
        throw LlmError(QStringLiteral("The projector %1 does not take images").arg(projectorPath));
    return self;
}

// Reads the image upright, turned as its metadata says, and only ever shrinks it: with a target of
// 1024 x 1024, 4000 x 3000 becomes 1024 x 768 and 800 x 600 stays. An invalid target leaves the
// size alone, and an unreadable file gives a null image. The result has three bytes per pixel,
// which describe() relies on when it copies rows.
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

corvinta::llm::Prompt VisionLanguageModel::prompt(const QString& text) const
{
    corvinta::llm::ChatMessage message{QStringLiteral("user"), text, true};
    return m_text->chatPrompt({message});
}

GenerationResult VisionLanguageModel::describe(const QString& text, const QString& imagePath,
                                               const GenerationSettings& settings,
                                               const ChunkCallback& onChunk, std::stop_token stop)
{
    using corvinta::llm::Prompt;
    // Held until the answer is complete, so a second describe() on this model waits for the first.
    std::lock_guard access(m_access);

    const QImage image = prepareImage(imagePath, m_imageTarget);
    if (image.isNull())
        throw LlmError(QStringLiteral("Could not read the image %1").arg(imagePath));
    // mtmd wants tightly packed rows; QImage pads each row to 4 bytes.
    std::vector<unsigned char> rgb(size_t(image.width()) * size_t(image.height()) * 3);
    // At a width of 5 a row is 15 bytes of pixels in a 16-byte scan line; row 1 is written at
    // offset 15, directly behind row 0.
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), size_t(image.width()) * 3,
                    rgb.data() + size_t(y) * image.width() * 3);
    mtmd::bitmap_ptr bitmap(mtmd_bitmap_init(uint32_t(image.width()), uint32_t(image.height()), rgb.data()));
    if (!bitmap)
        throw LlmError(QStringLiteral("Could not prepare the image %1").arg(imagePath));

    // The prompt in runs: text runs become tokens through the text layer (content without
    // special tokens), the image goes through the projector with only its own markers parsed.
    struct Run
    {
        // A run has either tokens or an image, and prefill tells them apart by whether image is
        // null.
        std::vector<int32_t> tokens;
        mtmd::input_chunks_ptr image;
    };
    std::vector<Run> runs;
    int promptTokens = 0;
    Prompt pending;
    // Turns the text gathered so far into one run and starts afresh. With nothing gathered it adds
    // no run, so an image at the very start or end of the prompt leaves no empty one.
    auto closeText = [&] {
        if (pending.pieces().isEmpty())
            return;
        Run run;
        run.tokens = m_text->tokenize(pending);
        promptTokens += int(run.tokens.size());
        runs.push_back(std::move(run));
        pending = Prompt();
    };
    const Prompt whole = prompt(text);
    for (const Prompt::Piece& piece : whole.pieces()) {
        if (piece.kind == Prompt::Kind::Scaffolding)
            pending.addScaffolding(piece.text);
        else if (piece.kind == Prompt::Kind::Content)
            pending.addContent(piece.text);
        if (piece.kind != Prompt::Kind::Image)
            continue;
        // The text before the image has to become a run first, or the order would be lost:
        // scaffolding, image, content, scaffolding gives three runs, namely text, image, text.
        closeText();
        const QByteArray marker(mtmd_default_marker());
        // The text is just the marker that mtmd replaces with the bitmap, one marker for one
        // bitmap. No special tokens are added, since this piece sits inside a larger prompt.
        const mtmd_input_text input{marker.constData(), size_t(marker.size()), /*add_special=*/false,
                                    /*parse_special=*/true};
        Run run;
        run.image.reset(mtmd_input_chunks_init());
        const mtmd_bitmap* bitmaps[] = {bitmap.get()};
        const int32_t tokenized =
            mtmd_tokenize(m_handles->projector.get(), run.image.get(), &input, bitmaps, 1);
        if (tokenized != 0)
            throw LlmError(QStringLiteral("The image could not be turned into tokens (%1)").arg(tokenized));
        promptTokens += int(mtmd_helper_get_n_tokens(run.image.get()));
        runs.push_back(std::move(run));
    }
    closeText();

    mtmd_context* projector = m_handles->projector.get();
    // Captures runs by reference and the projector as a plain pointer, so it must not be called
    // after describe() has returned.
    const corvinta::llm::LlamaModel::Prefill prefill = [&runs, projector, stop](llama_context* context,
                                                                                int batch) {
        int position = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            // Asks mtmd for logits only when the image ends the prompt, because generation
            // continues from the last position.
            const bool last = i + 1 == runs.size();
            if (!runs[i].image) {
                position =
                    corvinta::llm::LlamaModel::decodeTokens(context, runs[i].tokens, position, batch, stop);
                if (position < 0)
                    return -1;
                continue;
            }
            llama_pos next = position;
            const int32_t evaluated = mtmd_helper_eval_chunks(projector, context, runs[i].image.get(),
                                                              position, 0, batch, last, &next);
            // Looked at before the error code, so that a stop is returned as -1, as for text runs,
            // and not thrown as a failure.
            if (stop.stop_requested())
                return -1;
            if (evaluated != 0)
                throw LlmError(QStringLiteral("Prompt processing failed (%1)").arg(evaluated));
            // The position comes from mtmd rather than from the token count, because with some
            // models an image takes up fewer positions than tokens.
            position = int(next);
        }
        return position;
    };
    return m_text->generateWith(promptTokens, settings, prefill, onChunk, stop);
}

// Concerns the text model alone; the projector stays loaded.
void VisionLanguageModel::releaseCache()
{
    m_text->releaseCache();
}

} // namespace corvinta::vlm
