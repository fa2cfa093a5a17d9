#pragma once
// The on-device speech engine as the transcription service sees it: the recommended variant,
// the download of a variant, the creation of a model instance and its transcription of a file.
//   WhisperSpeechEngine engine(hubHost);
//   co_await engine.downloadVariant(variant, ModelPaths::base(), onProgress, cancel);
//   auto model = co_await engine.createInstance({variant, ModelPaths::base()}, cancel);
//   auto results = co_await model->transcribe(path, DecodingOptions{}, cancel);
// Every call is made and resumes on the calling thread (the main thread in the application);
// the heavy work runs on a worker thread. Failures throw SpeechEngineError. Progress
// callbacks may come from any thread.
#include "SpeechTypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <vector>

namespace corvinta::speech {

class SpeechEngineError : public std::runtime_error
{
public:
    explicit SpeechEngineError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// Fraction completed, 0 to 1; called from any thread.
using DownloadProgressCallback = std::function<void(double fraction)>;

// What an instance is made from: everything else stays at the engine's defaults.
struct SpeechEngineConfig
{
    QString modelName;    // the variant, for example "small-q5_1"
    QString downloadRoot; // the model folder root, ModelPaths::base()
};

// One loaded model. Not for two transcriptions at once.
class SpeechModelInstance
{
public:
    virtual ~SpeechModelInstance() = default;
    virtual QString modelVariant() const = 0;
    virtual std::optional<QString> modelFolder() const = 0;
    // The file at audioPath as timed segments, in the engine's order. A stop requested on cancel ends
    // the run early with an error.
    virtual QCoro::Task<std::vector<SpeechTranscriptionResult>>
    transcribe(QString audioPath, DecodingOptions options, std::stop_token cancel) = 0;
};

class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    virtual QString recommendedVariant() const = 0;
    // Fetches the variant's files below downloadRoot and returns the variant's folder.
    virtual QCoro::Task<QString> downloadVariant(QString variant, QString downloadRoot,
                                                 DownloadProgressCallback onProgress,
                                                 std::stop_token cancel) = 0;
    // The same for files that are there but did not load: they are fetched again unless the hub
    // confirms them. By default it is downloadVariant().
    virtual QCoro::Task<QString> refetchVariant(QString variant, QString downloadRoot,
                                                DownloadProgressCallback onProgress, std::stop_token cancel)
    {
        return downloadVariant(std::move(variant), std::move(downloadRoot), std::move(onProgress),
                               std::move(cancel));
    }
    // Locates the variant's files below the configured root and loads them. A stop requested on cancel
    // stops the load early with an error.
    virtual QCoro::Task<std::shared_ptr<SpeechModelInstance>> createInstance(SpeechEngineConfig config,
                                                                             std::stop_token cancel) = 0;
};

} // namespace corvinta::speech
