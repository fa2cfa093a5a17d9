/*
 * Connects the coroutine interface of the speech engine to the blocking WhisperModel. Fetching a
 * variant goes through the hub client into the variant's own folder; createInstance() then loads
 * the file from that same layout on a pool thread and wraps the model in an instance, whose
 * transcriptions run on the pool too. It does not download, so the file has to be there first.
 * WhisperModel's failed Outcomes are turned into SpeechEngineError exceptions here.
 */
#include "WhisperSpeechEngine.h"

#include "ModelCatalogue.h"
#include "ModelPaths.h"
#include "PoolJob.h"
#include "SpeechVariants.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace corvinta::speech {

namespace {

// Names the thread it runs on, so it is called inside the pool job and not in the coroutine around
// it.
void nameWorkerThread()
{
    QThread::currentThread()->setObjectName(QStringLiteral("speech-worker"));
}

// Called before a variant becomes part of a path, so that a name such as "../x" cannot lead out of
// the model folder.
void requireSafeVariant(const QString& variant)
{
    if (!isSafeVariantName(variant))
        throw SpeechEngineError(QStringLiteral("Not a Whisper model variant: \"") + variant +
                                QStringLiteral("\""));
}

class WhisperInstance : public SpeechModelInstance
{
public:
    explicit WhisperInstance(std::shared_ptr<WhisperModel> model) : m_model(std::move(model)) {}

    QString modelVariant() const override { return m_model->variant(); }
    std::optional<QString> modelFolder() const override { return m_model->modelFolder(); }

    QCoro::Task<std::vector<SpeechTranscriptionResult>> transcribe(QString audioPath, DecodingOptions options,
                                                                   std::stop_token cancel) override
    {
        // The job holds a copy of the model, so that it outlives this instance if that is dropped
        // meanwhile; the copy goes before the job's end is reported (PoolJob.h).
        auto run = runOnPool([model = m_model, audioPath, options, cancel] {
            nameWorkerThread();
            return model->transcribeFile(audioPath, options, cancel);
        });
        // The outcome is unpacked after the await, back in the coroutine, where a failure becomes
        // the exception the caller sees.
        auto outcome = co_await run;
        if (!outcome)
            throw SpeechEngineError(outcome.error());
        co_return outcome.takeValue();
    }

private:
    std::shared_ptr<WhisperModel> m_model;
};

} // namespace

// A thread count of 0 or less becomes 1.
WhisperSpeechEngine::WhisperSpeechEngine(QUrl hubHost, int threadCount)
    : m_hub(std::make_unique<HubClient>(std::move(hubHost))), m_threadCount(std::max(1, threadCount))
{
}

WhisperSpeechEngine::~WhisperSpeechEngine() = default;

QString WhisperSpeechEngine::recommendedVariant() const
{
    return recommendedVariantForThisComputer();
}

QCoro::Task<QString> WhisperSpeechEngine::downloadVariant(QString variant, QString downloadRoot,
                                                          DownloadProgressCallback onProgress,
                                                          std::stop_token cancel)
{
    return fetchVariant(std::move(variant), std::move(downloadRoot), std::move(onProgress), std::move(cancel),
                        HubClient::PresentFiles::Trust);
}

QCoro::Task<QString> WhisperSpeechEngine::refetchVariant(QString variant, QString downloadRoot,
                                                         DownloadProgressCallback onProgress,
                                                         std::stop_token cancel)
{
    return fetchVariant(std::move(variant), std::move(downloadRoot), std::move(onProgress), std::move(cancel),
                        HubClient::PresentFiles::Check);
}

// The shared body of downloadVariant() and refetchVariant(), which differ only in how a file
// already present is treated. The result is the variant's folder, not the model file: for
// "tiny-en" the folder that holds ggml-tiny-en.bin.
QCoro::Task<QString> WhisperSpeechEngine::fetchVariant(QString variant, QString downloadRoot,
                                                       DownloadProgressCallback onProgress,
                                                       std::stop_token cancel,
                                                       HubClient::PresentFiles present)
{
    requireSafeVariant(variant);
    const QString folder = variantFolder(downloadRoot, variant);
    QDir().mkpath(folder);
    auto download =
        m_hub->download(ModelCatalogue::speechRepoId(), QStringLiteral("main"),
                        QStringList{variantFileName(variant)}, folder, onProgress, cancel, present);
    QString failure;
    try {
        co_await download;
    } catch (const std::exception& error) {
        // Only a copy of the message leaves the handler, as error does not outlive it; below it is
        // wrapped together with the variant's name.
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty())
        throw SpeechEngineError(QStringLiteral("Download of Whisper model ") + variant +
                                QStringLiteral(" failed: ") + failure);
    co_return folder;
}

QCoro::Task<std::shared_ptr<SpeechModelInstance>>
WhisperSpeechEngine::createInstance(SpeechEngineConfig config, std::stop_token cancel)
{
    requireSafeVariant(config.modelName);
    const QString file = variantModelFile(config.downloadRoot, config.modelName);
    // The job captures copies, the thread count included, and not this, so it does not reach into
    // the engine from the worker thread. No device preference is passed, which leaves load() at
    // Automatic.
    auto load = runOnPool([file, variant = config.modelName, cancel, threads = m_threadCount] {
        nameWorkerThread();
        auto loaded = WhisperModel::load(file, variant, cancel, threads);
        if (!loaded)
            throw SpeechEngineError(loaded.error());
        // Shared ownership starts here: the instance and each of its running transcriptions hold
        // the model, and the last one to let go frees it.
        return std::shared_ptr<WhisperModel>(loaded.takeValue());
    });
    std::shared_ptr<WhisperModel> model = co_await load;
    co_return std::make_shared<WhisperInstance>(std::move(model));
}

} // namespace corvinta::speech
