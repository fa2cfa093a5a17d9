/*
 * Keeps one record for each of the speech, text and vision models, restores them from a state file
 * at start and runs their loads. A load first tries a prebuilt archive when one applies, then
 * hands over to the model's own loader, whose progress is copied into the record until it ends.
 * After construction, record changes go through setRecord, which emits the signals. Loads of the
 * same model queue at a gate, while different models have separate gates. The coroutines can
 * outlive the manager, so they test a QPointer after waiting before they touch members again.
 */
#include "ModelManager.h"

#include "BuildConfig.h"
#include "Log.h"
#include "ModelPaths.h"
#include "OwnerThread.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTimer>
#include <exception>
#include <memory>

namespace corvinta {

namespace {

// Fills only the fixed parts; status and progress keep the ModelInfo defaults, not downloaded and
// 0, until loadPrefs or a load changes them.
ModelInfo catalogueRecord(const QString& id, const QString& name, ModelKinds::ModelType type,
                          const QString& size)
{
    ModelInfo info;
    info.id = id;
    info.displayName = name;
    info.type = type;
    info.sizeDescription = size;
    return info;
}

void log(const QString& text)
{
    logLine(u"ModelManager", text);
}

// The state file's keys; the reader requires the first four.
struct ModelPrefs
{
    QString transcriptionModelId;
    QString summarizationModelId;
    QString summarizationDisplayName;
    QString summarizationSize;
    // Optional, so a file without these keys still decodes; loadPrefs reads a missing ready flag
    // as false.
    std::optional<bool> transcriptionModelReady;
    std::optional<bool> summarizationModelReady;
    std::optional<bool> visionModelReady;
    std::optional<QString> visionModelIdSnapshot;
    std::optional<QString> appBuildNumber;
};

// Fails with a description of the first key that is missing or of the wrong type.
std::optional<ModelPrefs> decodePrefs(const QJsonObject& o, QString* error)
{
    ModelPrefs prefs;
    auto required = [&](const char* key, QString& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString()) {
            *error = QStringLiteral("key \"%1\" missing or not a string").arg(QLatin1String(key));
            return false;
        }
        out = v.toString();
        return true;
    };
    auto optionalBool = [&](const char* key, std::optional<bool>& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        // Null counts as absent here and leaves the output empty, while a value of another type
        // fails the whole decode.
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isBool()) {
            *error = QStringLiteral("key \"%1\" is not a boolean").arg(QLatin1String(key));
            return false;
        }
        out = v.toBool();
        return true;
    };
    auto optionalString = [&](const char* key, std::optional<QString>& out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString()) {
            *error = QStringLiteral("key \"%1\" is not a string").arg(QLatin1String(key));
            return false;
        }
        out = v.toString();
        return true;
    };
    // The chain stops at the first failure, so the error text is not overwritten by a later key.
    if (!required("transcriptionModelId", prefs.transcriptionModelId) ||
        !required("summarizationModelId", prefs.summarizationModelId) ||
        !required("summarizationDisplayName", prefs.summarizationDisplayName) ||
        !required("summarizationSize", prefs.summarizationSize) ||
        !optionalBool("transcriptionModelReady", prefs.transcriptionModelReady) ||
        !optionalBool("summarizationModelReady", prefs.summarizationModelReady) ||
        !optionalBool("visionModelReady", prefs.visionModelReady) ||
        !optionalString("visionModelIdSnapshot", prefs.visionModelIdSnapshot) ||
        !optionalString("appBuildNumber", prefs.appBuildNumber))
        return std::nullopt;
    return prefs;
}

} // namespace

// Copies the build's archive list into a map keyed by archive path. runLoad looks up the size and
// digest with the path from the ArchivePlan, so the two spellings must be identical.
ModelManager::ArchiveStore ModelManager::buildArchiveStore()
{
    ArchiveStore store;
    store.baseURL = BuildConfig::modelArchiveBaseURL();
    const auto digests = BuildConfig::modelArchiveDigests();
    for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        store.archives.insert(it.key(), ArchiveCheck{it.value().sizeBytes, it.value().sha256});
    return store;
}

ModelManager::ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber, QObject* parent)
    : ModelManager(prefsDirectory, currentBuildNumber, buildArchiveStore(), parent)
{
}

ModelManager::ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber,
                           ArchiveStore archiveStore, QObject* parent)
    : QObject(parent), m_prefsDirectory(prefsDirectory), m_currentBuildNumber(currentBuildNumber),
      m_archiveStore(std::move(archiveStore))
{
    // The catalogue comes first because loadPrefs overlays only some fields and returns early on a
    // missing or bad file; what it does not set must already hold the defaults. The folder is
    // created here because savePrefs writes into it without creating it.
    setUpCatalogue();
    QDir().mkpath(m_prefsDirectory);
    loadPrefs();
    PresignedDownloadService::removeLeftovers(ModelPaths::base() + QStringLiteral("models"));
}

void ModelManager::setUpCatalogue()
{
    using ModelType = ModelKinds::ModelType;
    Entry& speech = entry(ModelType::Transcription);
    speech.record = catalogueRecord(kSpeechModelId, QStringLiteral("Orbly Voice"), ModelType::Transcription,
                                    QStringLiteral("~1.5 GB"));
    // A pointer to the signal itself, which setRecord emits through, so a single function can
    // serve all three models.
    speech.changed = &ModelManager::transcriptionModelChanged;
    speech.notConnected = QStringLiteral("TranscriptionService not connected");
    speech.success = QStringLiteral("✅ Transcription model ready");
    speech.errorPrefix = QStringLiteral("Transcription model: ");
    speech.failure = QStringLiteral("❌ Transcription model failed: ");
    // The bar stays at the fetched archive's 85 % until the service passes it.
    speech.forwardOnlyProgress = true;
    // Decides whether an archive is worth trying. An empty result sends runLoad straight to the
    // service's load, here when the files are already present or the service recommends no
    // variant.
    speech.archive = [](const ModelInfo&, ModelLoader& loader) -> std::optional<ArchivePlan> {
        if (ModelPaths::isWhisperDownloaded())
            return std::nullopt;
        const QString variant = loader.recommendedVariant();
        if (variant.isEmpty())
            return std::nullopt;
        return ArchivePlan{ModelCatalogue::speechArchivePath(variant), ModelPaths::whisperParentDir(),
                           QStringLiteral("Whisper: trying R2 for variant ") + variant,
                           QStringLiteral("whisper-") + variant};
    };

    Entry& text = entry(ModelType::Summarization);
    text.record = catalogueRecord(kTextModelId, QStringLiteral("Orbly Intelligence"),
                                  ModelType::Summarization, QStringLiteral("~2.5 GB"));
    text.changed = &ModelManager::summarizationModelChanged;
    text.notConnected = QStringLiteral("SummarizationService not connected");
    text.success = QStringLiteral("✅ Summarization model ready");
    text.errorPrefix = QStringLiteral("Summarization model: ");
    text.failure = QStringLiteral("❌ Summarization model failed: ");
    text.archive = [](const ModelInfo& record, ModelLoader&) -> std::optional<ArchivePlan> {
        // The archive belongs to the catalogue's own text model. Another id taken from the state
        // file skips it and is loaded by the service.
        if (record.id != kTextModelId || ModelPaths::isDownloaded(record.id))
            return std::nullopt;
        return ArchivePlan{ModelCatalogue::textArchivePath(), ModelPaths::modelDir(record.id),
                           QStringLiteral("Summarization: trying R2"), QStringLiteral("summarization")};
    };

    Entry& vision = entry(ModelType::Vision);
    vision.record = catalogueRecord(kVisionModelId, QStringLiteral("Orbly Vision"), ModelType::Vision,
                                    QStringLiteral("~2 GB"));
    vision.changed = &ModelManager::visionModelChanged;
    vision.notConnected = QStringLiteral("VisualWalkService not connected");
    vision.success = QStringLiteral("✅ Vision model ready");
    vision.errorPrefix = QStringLiteral("Vision model: ");
    vision.failure = QStringLiteral("❌ Vision model failed: ");
    vision.archive = [](const ModelInfo& record, ModelLoader&) -> std::optional<ArchivePlan> {
        // The id becomes a folder name in the plan below. loadPrefs does not check the vision id,
        // and setVisionModel can replace it, so it is checked here.
        if (!ModelPaths::isSafeRepoId(record.id) || ModelPaths::isDownloaded(record.id))
            return std::nullopt;
        return ArchivePlan{ModelCatalogue::visionArchivePath(), ModelPaths::modelDir(record.id),
                           QStringLiteral("Vision: trying R2"), QStringLiteral("vision")};
    };
}

QString ModelManager::prefsFilePath() const
{
    return m_prefsDirectory + QStringLiteral("/model_prefs.json");
}

bool ModelManager::allModelsReady() const
{
    const ModelInfo& speech = transcriptionModel();
    const ModelInfo& text = summarizationModel();
    const ModelInfo& vision = visionModel();
    return speech.status == ModelStatus::Ready && text.status == ModelStatus::Ready &&
           vision.status == ModelStatus::Ready;
}

// Called from the constructor, before anything can be connected to the signals, so it writes the
// records directly instead of through setRecord. Each early return before the ids are applied
// leaves the catalogue values standing.
void ModelManager::loadPrefs()
{
    ModelInfo& speech = entry(ModelKinds::ModelType::Transcription).record;
    ModelInfo& text = entry(ModelKinds::ModelType::Summarization).record;
    ModelInfo& vision = entry(ModelKinds::ModelType::Vision).record;
    QFile file(prefsFilePath());
    // No file is the normal state before the first save, so nothing is logged.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Failed to load prefs: ") + file.errorString());
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        log(QStringLiteral("Failed to load prefs: ") + (parseError.error != QJsonParseError::NoError
                                                            ? parseError.errorString()
                                                            : QStringLiteral("not a JSON object")));
        return;
    }
    QString error;
    const auto prefs = decodePrefs(doc.object(), &error);
    if (!prefs) {
        log(QStringLiteral("Failed to load prefs: ") + error);
        return;
    }
    // Ids from the file become folder names below the model root: an id that would lead
    // outside it is refused, and the whole file with it.
    if (!ModelPaths::isSafeRepoId(prefs->transcriptionModelId) ||
        !ModelPaths::isSafeRepoId(prefs->summarizationModelId)) {
        log(QStringLiteral("Failed to load prefs: a model id is not a valid repository id"));
        return;
    }

    // Ids and names are applied before the build check, so an app update keeps the chosen models
    // and drops only their ready state.
    speech.id = prefs->transcriptionModelId;
    text.id = prefs->summarizationModelId;
    text.displayName = prefs->summarizationDisplayName;
    text.sizeDescription = prefs->summarizationSize;

    // With "41" in the file and "42" running, the cache is cleared and the return leaves all three
    // models not downloaded. A file without a build number skips this check. The new number is
    // stored by the next savePrefs.
    if (prefs->appBuildNumber && *prefs->appBuildNumber != m_currentBuildNumber) {
        log(QStringLiteral("App updated (") + *prefs->appBuildNumber + QStringLiteral(" → ") +
            m_currentBuildNumber + QStringLiteral(") — clearing model cache"));
        ModelPaths::clearModelCache();
        return;
    }

    // The stored flag alone is not enough: the files may have been removed since, so Ready also
    // needs them on disk. Status and progress are set together because a ready record shows 1.0.
    if (prefs->transcriptionModelReady.value_or(false)) {
        if (ModelPaths::isWhisperDownloaded()) {
            speech.status = ModelStatus::Ready;
            speech.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Whisper files missing — will re-download"));
        }
    }
    if (prefs->summarizationModelReady.value_or(false)) {
        if (ModelPaths::isDownloaded(prefs->summarizationModelId)) {
            text.status = ModelStatus::Ready;
            text.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Summarization model files missing — will re-download"));
        }
    }
    if (prefs->visionModelReady.value_or(false)) {
        // The vision id comes from the catalogue, not from the file. The snapshot tells which
        // model the flag was saved for, so a flag earned by a different model is not carried over
        // to this one.
        if (prefs->visionModelIdSnapshot && *prefs->visionModelIdSnapshot == vision.id &&
            ModelPaths::isDownloaded(vision.id)) {
            vision.status = ModelStatus::Ready;
            vision.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Vision model files missing or ID changed — will re-download"));
        }
    }
}

// Ready flags are derived from the current status, so a model that is downloading or failed is
// saved as not ready. If speech has finished while text is still loading, the file says true for
// speech and false for text.
void ModelManager::savePrefs()
{
    const ModelInfo& speech = transcriptionModel();
    const ModelInfo& text = summarizationModel();
    const ModelInfo& vision = visionModel();
    const QJsonObject o{
        {QStringLiteral("transcriptionModelId"), speech.id},
        {QStringLiteral("summarizationModelId"), text.id},
        {QStringLiteral("summarizationDisplayName"), text.displayName},
        {QStringLiteral("summarizationSize"), text.sizeDescription},
        {QStringLiteral("transcriptionModelReady"), speech.status == ModelStatus::Ready},
        {QStringLiteral("summarizationModelReady"), text.status == ModelStatus::Ready},
        {QStringLiteral("visionModelReady"), vision.status == ModelStatus::Ready},
        {QStringLiteral("visionModelIdSnapshot"), vision.id},
        {QStringLiteral("appBuildNumber"), m_currentBuildNumber},
    };
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failed open,
    // write or commit leaves the previous state in place. The failure is only logged.
    QSaveFile file(prefsFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit()) {
        log(QStringLiteral("Failed to save prefs: ") + file.errorString());
    }
}

// Stores a changed record and emits the signals. Callers pass an edited copy: a record edited in
// place would compare equal here and no signal would go out.
void ModelManager::setRecord(ModelKinds::ModelType type, const ModelInfo& info)
{
    Entry& e = entry(type);
    if (e.record == info)
        return;
    // Must be read before the assignment, since allModelsReady looks at the stored records. When
    // the last of the three turns Ready this is false and the later call true, so the change is
    // announced once, after the model's own signal.
    const bool wasReady = allModelsReady();
    e.record = info;
    Q_EMIT(this->*e.changed)();
    if (wasReady != allModelsReady())
        Q_EMIT allModelsReadyChanged();
}

void ModelManager::setTranscriptionModel(const ModelInfo& info)
{
    setRecord(ModelKinds::ModelType::Transcription, info);
}

void ModelManager::setSummarizationModel(const ModelInfo& info)
{
    setRecord(ModelKinds::ModelType::Summarization, info);
}

void ModelManager::setVisionModel(const ModelInfo& info)
{
    setRecord(ModelKinds::ModelType::Vision, info);
}

void ModelManager::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void ModelManager::setLastErrorText(const QString& text)
{
    // Empty text clears the error, so the stored optional does not hold an empty string set
    // through this call.
    setLastError(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

// ---- Loading ----

namespace {

using ModelType = ModelKinds::ModelType;

// Rethrows the stored exception to reach its type and text. The pointer must not be null; both
// callers test it first.
QString describe(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Both sequences below load in this order, one model at a time.
constexpr ModelType kLoadOrder[] = {ModelType::Transcription, ModelType::Summarization, ModelType::Vision};

} // namespace

// Does nothing when the loader is gone. The record is not touched, so a model stays Ready after
// its service has let it go from memory.
void ModelManager::releaseService(ModelType type)
{
    if (const std::shared_ptr<ModelLoader> loader = entry(type).loader.lock())
        loader->unloadModel();
}

// This and the four starters below drop the task, and the coroutine carries on from the event
// loop. The outcome of a load reaches the caller through the records and the last error, not
// through a return value.
void ModelManager::loadAllModels()
{
    static_cast<void>(loadAllModelsAsync());
}
void ModelManager::retryFailedModels()
{
    static_cast<void>(retryFailedModelsAsync());
}
void ModelManager::loadTranscriptionModel()
{
    static_cast<void>(loadTranscriptionModelAsync());
}
void ModelManager::loadSummarizationModel()
{
    static_cast<void>(loadSummarizationModelAsync());
}
void ModelManager::loadVisionModel()
{
    static_cast<void>(loadVisionModelAsync());
}

// Loads all three whatever their status, so models already marked Ready go through their service
// too. A load that fails is recorded by runLoad and does not stop the ones after it.
QCoro::Task<> ModelManager::loadAllModelsAsync()
{
    // Lives in the coroutine's own frame, so it can still be read after the manager is destroyed,
    // when it turns null.
    QPointer<ModelManager> self(this);
    for (ModelType type : kLoadOrder) {
        co_await loadModel(type);
        if (!self)
            co_return;
        // Released whatever the outcome, so no model stays in memory after the sequence.
        releaseService(type);
    }
}

QCoro::Task<> ModelManager::retryFailedModelsAsync()
{
    QPointer<ModelManager> self(this);
    for (ModelType type : kLoadOrder) {
        // Read when the model's turn comes, not at the start, so one that became Ready or began
        // downloading during the earlier loads is skipped.
        const ModelStatus status = entry(type).record.status;
        if (status != ModelStatus::Error && status != ModelStatus::NotDownloaded)
            continue;
        co_await loadModel(type);
        if (!self)
            co_return;
        releaseService(type);
    }
}

QCoro::Task<> ModelManager::loadModel(ModelType type)
{
    QPointer<ModelManager> self(this);
    // Waits for an earlier load of the same model to end. Without it, two loads would write
    // progress and status into the same record at once.
    co_await GateAwaiter{&entry(type).gate};
    co_await runLoad(type);
    if (self)
        releaseGate(type);
}

void ModelManager::releaseGate(ModelType type)
{
    LoadGate& gate = entry(type).gate;
    // Suppose A has just ended while B and C wait: B is taken from the front and busy is set again
    // at once, so a newcomer arriving before B resumes still finds the gate taken. It stays false
    // only when nobody waits.
    gate.busy = false;
    if (gate.waiters.empty())
        return;
    // The slot goes to the longest waiter; it resumes from the event loop, not inside the
    // load that just ended.
    gate.busy = true;
    const std::coroutine_handle<> next = gate.waiters.front();
    gate.waiters.pop_front();
    // Using the manager as context means the queued call is dropped if the manager is destroyed
    // first, so the waiter does not resume on a dead object.
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

// Runs one load from start to recorded outcome; loadModel calls it with the gate held. Exceptions
// from the archive download and from the awaited service load are caught and turned into record
// state.
QCoro::Task<> ModelManager::runLoad(ModelType type)
{
    QPointer<ModelManager> self(this);
    // Held for the whole load, so the service behind it cannot go away half way.
    const std::shared_ptr<ModelLoader> loader = entry(type).loader.lock();
    if (!loader) {
        // The record keeps its status and no error is set, because no load was started.
        log(entry(type).notConnected);
        co_return;
    }

    ModelInfo started = entry(type).record;
    started.status = ModelStatus::Downloading;
    started.downloadProgress = 0;
    setRecord(type, started);

    // The archive, when the files are missing and the store has an address.
    const QString id = started.id;
    const std::optional<ArchivePlan> plan =
        m_archiveStore.baseURL.isEmpty() ? std::nullopt : entry(type).archive(started, *loader);
    if (plan) {
        log(plan->tryLine);
        // Counting up before use makes the first number 1, which leaves 0 free to mean that no
        // archive step is running. A late report from load 1 then matches neither 0 nor the 2 of a
        // following load.
        const quint64 loadNumber = ++m_loadCounter;
        entry(type).archiveStep = loadNumber;
        std::exception_ptr archiveFailure;
        // Arguments of awaited calls are built beforehand (CONTRIBUTING.md, "Coroutines").
        const QUrl url(m_archiveStore.baseURL + plan->path);
        const ArchiveCheck check = m_archiveStore.archives.value(plan->path);
        const QString unpackInto = plan->unpackInto;
        PresignedDownloadService::ProgressHandler progress = archiveProgressHandler(type, loadNumber);
        try {
            PresignedDownloadService archives(m_archiveStore.download);
            co_await archives.download(url, check, unpackInto, progress);
        } catch (...) {
            // Only stored here, because the manager may be gone by now; the handling below must
            // wait until self has been checked.
            archiveFailure = std::current_exception();
        }
        if (!self)
            co_return;
        // Closed before the record is reset, so a report still on its way cannot bring the old
        // byte counts back.
        entry(type).archiveStep = 0;
        if (archiveFailure) {
            log(QStringLiteral("⚠️ R2 miss for ") + plan->missLabel + QStringLiteral(" (") +
                describe(archiveFailure) + QStringLiteral(") — falling back to HuggingFace"));
            // A failed archive is not a failed load, so the status stays Downloading. The progress
            // must return to 0: had the archive stopped at 60 %, the speech bar would stand at
            // 0.51 and ignore the service until it passed that.
            ModelInfo reset = entry(type).record;
            reset.downloadProgress = 0;
            reset.downloadBytesWritten = 0;
            reset.downloadTotalBytes = 0;
            reset.downloadSpeedBytesPerSec = 0;
            setRecord(type, reset);
        }
    }

    // The speech service picks the variant itself for "auto".
    const std::optional<QString> modelName =
        type == ModelType::Transcription && id == kSpeechModelId ? std::nullopt : std::optional<QString>(id);
    // The service's load starts first (it resets its own progress), then the mirror copies that
    // progress into the record until the load ends: a value left from an earlier load is never
    // read.
    QCoro::Task<void> load = loader->loadModel(modelName);
    auto mirror = std::make_unique<QTimer>();
    mirror->setInterval(m_mirrorInterval);
    // The raw pointer stays valid because the local shared_ptr outlives the timer, which is reset
    // right after the load ends. With the manager as context, the connection also ends if the
    // manager is destroyed during the load.
    QObject::connect(mirror.get(), &QTimer::timeout, this,
                     [this, type, raw = loader.get()] { mirrorServiceProgress(type, *raw); });
    // Copies once straight away rather than leaving the record unchanged until the first timer
    // tick.
    mirrorServiceProgress(type, *loader);
    mirror->start();

    std::exception_ptr failure;
    try {
        co_await load;
    } catch (...) {
        failure = std::current_exception();
    }
    // Stopped before the outcome is written, as a later tick could put the service's progress over
    // the final 1.0.
    mirror.reset();
    if (!self)
        co_return;

    Entry& e = entry(type);
    // Read again because progress was written during the wait; the copy made at the start is out
    // of date.
    ModelInfo ended = e.record;
    if (!failure) {
        ended.status = ModelStatus::Ready;
        ended.downloadProgress = 1.0;
        ended.errorMessage.reset();
        setRecord(type, ended);
        // Must follow setRecord, since savePrefs takes the ready flag from the stored status.
        savePrefs();
        log(e.success);
    } else {
        // The record gets the bare text and the last error gets it with the model's prefix:
        // "timeout" becomes "Vision model: timeout". Progress stays where it stopped, and the
        // state file is not rewritten.
        const QString description = describe(failure);
        ended.status = ModelStatus::Error;
        ended.errorMessage = description;
        setRecord(type, ended);
        setLastError(e.errorPrefix + description);
        log(e.failure + description);
    }
}

void ModelManager::mirrorServiceProgress(ModelType type, const ModelLoader& loader)
{
    const Entry& e = entry(type);
    ModelInfo info = e.record;
    const double value = loader.modelLoadProgress();
    // For the speech model, with the bar at 0.85, a service value of 0.4 is ignored and 0.9 is
    // taken. The other two follow the service even when it starts lower. Repeated values cost no
    // signal, as setRecord drops equal records.
    if (e.forwardOnlyProgress && value <= info.downloadProgress)
        return;
    info.downloadProgress = value;
    setRecord(type, info);
}

PresignedDownloadService::ProgressHandler ModelManager::archiveProgressHandler(ModelType type,
                                                                               quint64 loadNumber)
{
    // The load number is captured by value, so a report still names the load it came from after a
    // newer one has begun.
    return onOwnerThread(this, [type, loadNumber](ModelManager& manager, const DownloadProgress& progress) {
        manager.applyArchiveProgress(type, loadNumber, progress);
    });
}

void ModelManager::applyArchiveProgress(ModelType type, quint64 loadNumber, const DownloadProgress& progress)
{
    // A report that arrives after its archive step ended would undo that step's outcome.
    if (entry(type).archiveStep != loadNumber)
        return;
    ModelInfo info = entry(type).record;
    // The fetched archive fills the bar up to 85 %; the service's load does the rest.
    info.downloadProgress = 0.85 * progress.fraction;
    // These three feed formattedDownloadDetail, which leaves out the total while it is 0 or less.
    // At a fraction of 0.5 the bar above stands at 0.425, while the byte counts show the
    // download's real figures.
    info.downloadBytesWritten = progress.bytesDownloaded;
    info.downloadTotalBytes = progress.totalBytes;
    info.downloadSpeedBytesPerSec = progress.bytesPerSecond;
    setRecord(type, info);
}

} // namespace corvinta
