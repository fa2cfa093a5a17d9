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
// Each model has one entry: its record, its loader, its texts, its folder and archive, and
// whether its progress only moves forward. A load starts the record at 0 and copies the
// service's progress only once the service's own load has begun, so a value left from an
// earlier load never shows.
//
// Main thread only: the records and lastError change there, where the screens observe them.
// The loaders are held weakly between loads and strongly during one; a load whose manager goes
// away ends without touching it.
#include "ModelCatalogue.h"
#include "ModelInfo.h"
#include "ModelLoader.h"
#include "PresignedDownloadService.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

namespace corvinta {

class ModelManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        corvinta::ModelInfo transcriptionModel READ transcriptionModel NOTIFY transcriptionModelChanged)
    Q_PROPERTY(
        corvinta::ModelInfo summarizationModel READ summarizationModel NOTIFY summarizationModelChanged)
    Q_PROPERTY(corvinta::ModelInfo visionModel READ visionModel NOTIFY visionModelChanged)
    Q_PROPERTY(QString lastError READ lastErrorText WRITE setLastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool allModelsReady READ allModelsReady NOTIFY allModelsReadyChanged)
public:
    using ModelStatus = ModelKinds::ModelStatus;

    // Catalogue ids: the GGUF/ggml repositories the models are fetched from.
    static inline const QString kSpeechModelId = corvinta::ModelCatalogue::speechAutoId();
    static inline const QString kTextModelId = corvinta::ModelCatalogue::textRepoId();
    static inline const QString kVisionModelId = corvinta::ModelCatalogue::visionRepoId();

    // Sets the catalogue, then reads the state file from prefsDirectory. currentBuildNumber is
    // the running release's build number; a state file from another build clears the models.
    // archiveBaseURL: the model archive store (scheme and host, no trailing slash); empty
    // means no archives, the services fetch from the model hub straight away.
    // The model archive store: its base address (scheme and host, no trailing slash; empty: no
    // archives), the size and SHA-256 of each archive by path, and how archives are fetched.
    struct ArchiveStore
    {
        QString baseURL;
        QHash<QString, ArchiveCheck> archives;
        PresignedDownloadService::Options download;
    };
    static ArchiveStore buildArchiveStore();

    ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber, QObject* parent = nullptr);
    // Also removes what an interrupted archive download left below the models folder.
    ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber, ArchiveStore archiveStore,
                 QObject* parent = nullptr);

    const ModelInfo& transcriptionModel() const { return entry(ModelInfo::ModelType::Transcription).record; }
    const ModelInfo& summarizationModel() const { return entry(ModelInfo::ModelType::Summarization).record; }
    const ModelInfo& visionModel() const { return entry(ModelInfo::ModelType::Vision).record; }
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
    void setTranscriptionService(std::weak_ptr<ModelLoader> loader)
    {
        entry(ModelInfo::ModelType::Transcription).loader = std::move(loader);
    }
    void setSummarizationService(std::weak_ptr<ModelLoader> loader)
    {
        entry(ModelInfo::ModelType::Summarization).loader = std::move(loader);
    }
    void setVisualWalkService(std::weak_ptr<ModelLoader> loader)
    {
        entry(ModelInfo::ModelType::Vision).loader = std::move(loader);
    }

    QString archiveBaseURL() const { return m_archiveStore.baseURL; }
    // How often a running load copies its service's progress into the record (150 ms).
    void setProgressMirrorInterval(std::chrono::milliseconds interval) { m_mirrorInterval = interval; }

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
    struct LoadGate
    {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiters;
    };
    struct GateAwaiter
    {
        LoadGate* gate;
        bool await_ready() const noexcept { return !gate->busy; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiters.push_back(h); }
        void await_resume() noexcept { gate->busy = true; }
    };
    // Where a model's archive comes from and goes to.
    struct ArchivePlan
    {
        QString path; // below the store's base address
        QString unpackInto;
        QString tryLine;
        QString missLabel;
    };
    // Everything the load of one model needs.
    struct Entry
    {
        ModelInfo record;
        void (ModelManager::*changed)() = nullptr;
        std::weak_ptr<ModelLoader> loader;
        QString notConnected, success, errorPrefix, failure;
        // Whether the record takes the service's progress only when it is ahead.
        bool forwardOnlyProgress = false;
        // The archive to try, when the model's files are missing; none to go to the hub.
        std::function<std::optional<ArchivePlan>(const ModelInfo&, ModelLoader&)> archive;
        LoadGate gate;
        quint64 archiveStep = 0; // the load number whose archive step runs (0: none)
    };

    Entry& entry(ModelInfo::ModelType type) { return m_entries[size_t(type)]; }
    const Entry& entry(ModelInfo::ModelType type) const { return m_entries[size_t(type)]; }
    QCoro::Task<> loadModel(ModelInfo::ModelType type);
    QCoro::Task<> runLoad(ModelInfo::ModelType type);
    void releaseGate(ModelInfo::ModelType type);
    void releaseService(ModelInfo::ModelType type);
    void applyArchiveProgress(ModelInfo::ModelType type, quint64 loadNumber,
                              const DownloadProgress& progress);
    void mirrorServiceProgress(ModelInfo::ModelType type, const ModelLoader& loader);
    void setRecord(ModelInfo::ModelType type, const ModelInfo& info);
    void setUpCatalogue();

    void loadPrefs();
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    void setLastErrorText(const QString& text);

    QString m_prefsDirectory;
    QString m_currentBuildNumber;
    Entry m_entries[3];
    std::optional<QString> m_lastError;

    ArchiveStore m_archiveStore;
    std::chrono::milliseconds m_mirrorInterval{150};
    quint64 m_loadCounter = 0;
};

} // namespace corvinta
