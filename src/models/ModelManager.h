#pragma once
// The catalogue of the three on-device models (speech, text, vision) with their status
// records, and the state file "model_prefs.json" that tells a later start, without loading
// anything, which models are already on disk.
//
//   ModelManager models;              // reads the state file
//   models.setTranscriptionService(&speech); …
//   if (!models.allModelsReady()) co_await models.loadAllModelsAsync();
//
// Loading: each model is fetched first as a zip from the model archive store (when its files
// are missing and the store has an address), then loaded by the service that uses it, which
// falls back to its own model-hub download. The loads of one model are serialised: a second
// request (say a card's button during the start-up load) waits until the first has ended and
// then runs, so two downloads never write the same files.
//
// Main thread only: the records and lastError change there, where the screens observe them.
// The services are held weakly; a load whose manager goes away ends without touching it.
#include "ModelInfo.h"
#include "PresignedDownloadService.h"
#include "SpeechModelLoader.h"
#include "TextModelLoader.h"
#include "VisionModelLoader.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <coroutine>
#include <deque>

class ModelManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(ModelInfo transcriptionModel READ transcriptionModel NOTIFY transcriptionModelChanged)
    Q_PROPERTY(ModelInfo summarizationModel READ summarizationModel NOTIFY summarizationModelChanged)
    Q_PROPERTY(ModelInfo visionModel READ visionModel NOTIFY visionModelChanged)
    Q_PROPERTY(QString lastError READ lastErrorText WRITE setLastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool allModelsReady READ allModelsReady NOTIFY allModelsReadyChanged)
public:
    using ModelStatus = ModelKinds::ModelStatus;

    // Catalogue ids: the GGUF/ggml repositories the models are fetched from.
    static inline const QString kSpeechModelId = QStringLiteral("auto");
    static inline const QString kTextModelId = QStringLiteral("Qwen/Qwen3-4B-GGUF");
    static inline const QString kVisionModelId = QStringLiteral("Qwen/Qwen3-VL-4B-Instruct-GGUF");

    // Sets the catalogue, then reads the state file from prefsDirectory. currentBuildNumber is
    // the running release's build number; a state file from another build clears the models.
    // archiveBaseURL: the model archive store (scheme and host, no trailing slash); empty
    // means no archives, the services fetch from the model hub straight away.
    explicit ModelManager(QObject* parent = nullptr);
    ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber, QObject* parent = nullptr);
    ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber,
                 const QString& archiveBaseURL, QObject* parent = nullptr);

    const ModelInfo& transcriptionModel() const { return m_transcription; }
    const ModelInfo& summarizationModel() const { return m_summarization; }
    const ModelInfo& visionModel() const { return m_vision; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool allModelsReady() const;

    QString currentBuildNumber() const { return m_currentBuildNumber; }
    QString prefsFilePath() const;

    // Record updates, used by the model loads; each emits its change signal when the value changed.
    void setTranscriptionModel(const ModelInfo& info);
    void setSummarizationModel(const ModelInfo& info);
    void setVisionModel(const ModelInfo& info);
    void setLastError(const std::optional<QString>& error);
    Q_INVOKABLE void clearLastError() { setLastError(std::nullopt); }

    // Writes the state file from the current records (after every successful load).
    void savePrefs();

    // The services that load the models, held weakly; set by the application state.
    void setTranscriptionService(SpeechModelLoader* service) { m_transcriptionService = service; }
    void setSummarizationService(TextModelLoader* service) { m_summarizationService = service; }
    void setVisualWalkService(VisionModelLoader* service) { m_visualWalkService = service; }
    SpeechModelLoader* transcriptionService() const { return m_transcriptionService; }
    TextModelLoader* summarizationService() const { return m_summarizationService; }
    VisionModelLoader* visualWalkService() const { return m_visualWalkService; }

    QString archiveBaseURL() const { return m_archiveBaseURL; }
    // How often a running load copies its service's progress into the record (150 ms).
    void setProgressMirrorInterval(std::chrono::milliseconds interval) { m_mirrorInterval = interval; }
    // The unzip program the archive step runs (/usr/bin/unzip).
    void setUnzipProgram(const QString& program) { m_unzipProgram = program; }

    // Speech, text and vision in turn; the speech and text models are released after their
    // loads, the vision check releases its own. Never throws; outcomes are in the records.
    QCoro::Task<> loadAllModelsAsync();
    // The same sequence for the records that are `error` or `notDownloaded` when their turn comes.
    QCoro::Task<> retryFailedModelsAsync();
    // One model each, left loaded in its service. Never throw.
    QCoro::Task<> loadTranscriptionModelAsync() { return loadModel(ModelInfo::ModelType::Transcription); }
    QCoro::Task<> loadSummarizationModelAsync() { return loadModel(ModelInfo::ModelType::Summarization); }
    QCoro::Task<> loadVisionModelAsync() { return loadModel(ModelInfo::ModelType::Vision); }

    // The same, started from the screens; they follow the records.
    Q_INVOKABLE void loadAllModels();
    Q_INVOKABLE void retryFailedModels();
    Q_INVOKABLE void loadTranscriptionModel();
    Q_INVOKABLE void loadSummarizationModel();
    Q_INVOKABLE void loadVisionModel();

    // The progress handler the archive step of load number `loadNumber` hands to the
    // downloader. Callable from any thread: a report made off the main thread is posted there
    // and dropped when the manager is gone by then, or when that archive step has ended.
    PresignedDownloadService::ProgressHandler archiveProgressHandler(ModelInfo::ModelType type,
                                                                     quint64 loadNumber);

Q_SIGNALS:
    void transcriptionModelChanged();
    void summarizationModelChanged();
    void visionModelChanged();
    void lastErrorChanged();
    void allModelsReadyChanged();

private:
    // FIFO hand-over of one model's load slot.
    struct LoadGate {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiters;
    };
    struct GateAwaiter {
        LoadGate* gate;
        bool await_ready() const noexcept { return !gate->busy; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiters.push_back(h); }
        void await_resume() noexcept { gate->busy = true; }
    };

    QCoro::Task<> loadModel(ModelInfo::ModelType type);
    QCoro::Task<> runLoad(ModelInfo::ModelType type);
    void releaseGate(ModelInfo::ModelType type);
    void applyArchiveProgress(ModelInfo::ModelType type, quint64 loadNumber,
                              const DownloadProgress& progress);
    void mirrorServiceProgress(ModelInfo::ModelType type);
    const ModelInfo& record(ModelInfo::ModelType type) const;
    void setRecord(ModelInfo::ModelType type, const ModelInfo& info);
    QObject* service(ModelInfo::ModelType type) const;
    void releaseService(ModelInfo::ModelType type);

    void loadPrefs();
    void updateRecord(ModelInfo& record, const ModelInfo& value, void (ModelManager::*changed)());
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setLastErrorText(const QString& text);

    QString m_prefsDirectory;
    QString m_currentBuildNumber;
    ModelInfo m_transcription;
    ModelInfo m_summarization;
    ModelInfo m_vision;
    std::optional<QString> m_lastError;

    QString m_archiveBaseURL;
    QString m_unzipProgram = QStringLiteral("/usr/bin/unzip");
    std::chrono::milliseconds m_mirrorInterval{150};
    QPointer<SpeechModelLoader> m_transcriptionService;
    QPointer<TextModelLoader> m_summarizationService;
    QPointer<VisionModelLoader> m_visualWalkService;
    LoadGate m_gates[3];
    // The load number whose archive step is running, per model (0: none).
    quint64 m_archiveStep[3] = {0, 0, 0};
    quint64 m_loadCounter = 0;
};
