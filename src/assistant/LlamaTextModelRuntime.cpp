/*
 * Runs the assistant's text model through llama.cpp. load() checks the model id, then hands a set
 * of steps to loadCheckingFiles(): one obtains the weights file, one reads it on the thread pool,
 * one tells whether a failure may come from a damaged file. The outcome is wrapped in an adapter
 * that translates messages, settings and timings between the app's types and the engine's. The
 * fetch and read steps share one flag, which decides how the progress bar is divided between them.
 */
#include "LlamaTextModelRuntime.h"

#include "HubClient.h"
#include "LlamaModel.h"
#include "Log.h"
#include "ModelPaths.h"
#include "ModelSlot.h"
#include "PoolJob.h"

#include <QFileInfo>
#include <chrono>

namespace corvinta {

namespace {

// Shares ownership of the engine's model, which therefore lives at least as long as this wrapper.
class LlamaLoadedModel : public LoadedTextModel
{
public:
    explicit LlamaLoadedModel(std::shared_ptr<llm::LlamaModel> model) : m_model(std::move(model)) {}

    GenerationStats generate(const QList<ChatMessage>& messages, const GenerationParameters& params,
                             const std::function<void(const QString&)>& onChunk,
                             std::stop_token stop) override
    {
        // The clock starts before the messages are converted, so templateSeconds covers the
        // conversion as well as the chat template.
        const auto start = std::chrono::steady_clock::now();
        QList<llm::ChatMessage> chat;
        for (const ChatMessage& message : messages)
            chat.append(llm::ChatMessage{message.role, message.content});
        llm::GenerationSettings settings;
        settings.maxTokens = params.maxTokens;
        settings.temperature = params.temperature;
        settings.topP = params.topP;
        settings.prefillBatch = params.prefillStepSize;
        settings.repetitionPenalty = params.repetitionPenalty;
        settings.repetitionContextSize = params.repetitionContextSize;
        const llm::Prompt prompt = m_model->chatPrompt(chat);
        const double templateSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const llm::GenerationResult run = m_model->generate(prompt, settings, onChunk, stop);
        GenerationStats stats;
        stats.promptTokens = run.promptTokens;
        stats.generatedTokens = run.generatedTokens;
        // The time for the prompt text is the templating measured here plus the tokenizing
        // measured by the engine.
        stats.promptTextSeconds = templateSeconds + run.tokenizeSeconds;
        stats.contextSeconds = run.contextSeconds;
        stats.promptSeconds = run.promptSeconds;
        stats.firstTokenSeconds = run.firstTokenSeconds;
        stats.generationSeconds = run.generationSeconds;
        return stats;
    }

    void clearCache() override { m_model->clearCache(); }

private:
    std::shared_ptr<llm::LlamaModel> m_model;
};

// The model's weights file (the first GGUF file that is no vision projector).
QCoro::Task<QStringList> fetchModelFile(QUrl host, QString modelId, QStringList patterns,
                                        TextModelRuntime::ProgressCallback progress, bool checkPresentFiles,
                                        std::stop_token stop)
{
    // The client is a local of the coroutine, so it stays alive while the download is awaited. The
    // parameters are taken by value for the same reason: references could dangle once the
    // coroutine is suspended.
    HubClient hub(host);
    QCoro::Task<QStringList> download =
        hub.download(modelId, QStringLiteral("main"), patterns, ModelPaths::modelDir(modelId), progress, stop,
                     checkPresentFiles ? HubClient::PresentFiles::Check : HubClient::PresentFiles::Trust);
    const QStringList files = co_await download;
    QString path;
    for (const QString& file : files) {
        // The prefix is tested on the bare file name, so a projector inside a subfolder is passed
        // over too.
        if (file.endsWith(u".gguf") &&
            !QFileInfo(file).fileName().startsWith(ModelCatalogue::visionProjectorPrefix()))
            path = file;
    }
    // Stops here with a clear message, so the engine is never handed an empty path.
    if (path.isEmpty())
        throw llm::LlmError(QStringLiteral("No model file in %1").arg(modelId));
    co_return QStringList{path};
}

} // namespace

// An empty host is replaced once here, so fetch() and load() can use m_hubHost without checking
// it.
LlamaTextModelRuntime::LlamaTextModelRuntime(QUrl hubHost, QStringList filePatterns, int threads)
    : m_hubHost(hubHost.isEmpty() ? HubClient::defaultHost() : std::move(hubHost)),
      m_filePatterns(std::move(filePatterns)), m_threads(threads)
{
}

QCoro::Task<void> LlamaTextModelRuntime::fetch(QString modelId, ProgressCallback progress,
                                               std::stop_token stop)
{
    // The id becomes part of a folder path below, so it is checked before modelDir() or the hub
    // sees it.
    if (!ModelPaths::isSafeRepoId(modelId))
        throw llm::LlmError(QStringLiteral("Invalid model id \"%1\"").arg(modelId));
    HubClient hub(m_hubHost);
    QCoro::Task<QStringList> download = hub.download(modelId, QStringLiteral("main"), m_filePatterns,
                                                     ModelPaths::modelDir(modelId), progress, stop);
    co_await download;
}

QCoro::Task<std::shared_ptr<LoadedTextModel>>
LlamaTextModelRuntime::load(QString modelId, ProgressCallback progress, std::stop_token stop)
{
    if (!ModelPaths::isSafeRepoId(modelId))
        throw llm::LlmError(QStringLiteral("Invalid model id \"%1\"").arg(modelId));
    // Half of the bar for a download, when there is one, the rest for reading the weights.
    auto downloaded = std::make_shared<bool>(false);
    // The flag is set only by a fraction below 1. If the sole report is 1.0, nothing is passed on
    // and reading gets the whole bar. With a download, 0.4 of it shows as 0.2.
    const ProgressCallback downloadProgress = [progress, downloaded](double fraction) {
        if (fraction < 1.0)
            *downloaded = true;
        if (progress && *downloaded)
            progress(0.5 * fraction);
    };
    ModelLoadSteps<llm::LlamaModel> steps;
    // The lambda is no coroutine itself: it copies its captures into the parameters of
    // fetchModelFile(), which keeps them across suspension.
    steps.fetch = [host = m_hubHost, modelId, patterns = m_filePatterns,
                   downloadProgress](bool checkPresentFiles, std::stop_token stop) {
        return fetchModelFile(host, modelId, patterns, downloadProgress, checkPresentFiles, stop);
    };
    steps.read = [threads = m_threads, progress, downloaded](QStringList files, std::stop_token stop) {
        llm::LoadOptions options;
        options.threads = threads;
        options.contextTokens = kAnswerContextTokens;
        // The flag is read when this step runs, not when it is set up, because the fetch step may
        // change it in between. After a download, half of the reading shows as 0.5 + 0.5 * 0.5 =
        // 0.75; without one it shows as 0.5.
        const double base = *downloaded ? 0.5 : 0.0;
        options.progress = [progress, base](float fraction) {
            if (progress)
                progress(base + (1.0 - base) * double(fraction));
        };
        // The job holds copies of the path, options and stop token, so it needs nothing from this
        // frame while it runs on a pool thread.
        return runOnPool(
            [path = files.value(0), options, stop] { return llm::LlamaModel::load(path, options, stop); });
    };
    // What the engine cannot read may be a damaged file; anything else is not the file's fault.
    steps.mayBeDamaged = [](const std::exception_ptr& failure) { return failureIs<llm::LlmError>(failure); };
    steps.log = [](const QString& text) { logLine(u"LlamaTextModelRuntime", text); };
    // steps and the task are locals of this coroutine and so outlive the await.
    QCoro::Task<std::shared_ptr<llm::LlamaModel>> loading = loadCheckingFiles<llm::LlamaModel>(steps, stop);
    std::shared_ptr<llm::LlamaModel> model = co_await loading;
    co_return std::make_shared<LlamaLoadedModel>(std::move(model));
}

} // namespace corvinta
