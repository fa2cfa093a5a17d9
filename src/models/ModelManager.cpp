#include "ModelManager.h"

#include "BuildConfig.h"
#include "DataPaths.h"
#include "Log.h"
#include "ModelPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

using namespace corvinta;

namespace {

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

ModelManager::ModelManager(QObject* parent) : ModelManager(appDataDir(), BuildConfig::buildNumber(), parent)
{
}

ModelManager::ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber, QObject* parent)
    : ModelManager(prefsDirectory, currentBuildNumber, BuildConfig::modelArchiveBaseURL(), parent)
{
}

ModelManager::ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber,
                           const QString& archiveBaseURL, QObject* parent)
    : QObject(parent),
      m_prefsDirectory(prefsDirectory),
      m_currentBuildNumber(currentBuildNumber),
      m_transcription(catalogueRecord(kSpeechModelId, QStringLiteral("Orbly Voice"),
                                      ModelKinds::ModelType::Transcription, QStringLiteral("~1.5 GB"))),
      m_summarization(catalogueRecord(kTextModelId, QStringLiteral("Orbly Intelligence"),
                                      ModelKinds::ModelType::Summarization, QStringLiteral("~2.5 GB"))),
      m_vision(catalogueRecord(kVisionModelId, QStringLiteral("Orbly Vision"), ModelKinds::ModelType::Vision,
                               QStringLiteral("~2 GB"))),
      m_archiveBaseURL(archiveBaseURL)
{
    QDir().mkpath(m_prefsDirectory);
    loadPrefs();
}

QString ModelManager::prefsFilePath() const
{
    return m_prefsDirectory + QStringLiteral("/model_prefs.json");
}

bool ModelManager::allModelsReady() const
{
    return m_transcription.status == ModelStatus::Ready && m_summarization.status == ModelStatus::Ready &&
           m_vision.status == ModelStatus::Ready;
}

void ModelManager::loadPrefs()
{
    QFile file(prefsFilePath());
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

    m_transcription.id = prefs->transcriptionModelId;
    m_summarization.id = prefs->summarizationModelId;
    m_summarization.displayName = prefs->summarizationDisplayName;
    m_summarization.sizeDescription = prefs->summarizationSize;

    if (prefs->appBuildNumber && *prefs->appBuildNumber != m_currentBuildNumber) {
        log(QStringLiteral("App updated (") + *prefs->appBuildNumber + QStringLiteral(" → ") +
            m_currentBuildNumber + QStringLiteral(") — clearing model cache"));
        ModelPaths::clearModelCache();
        return;
    }

    if (prefs->transcriptionModelReady.value_or(false)) {
        if (ModelPaths::isWhisperDownloaded()) {
            m_transcription.status = ModelStatus::Ready;
            m_transcription.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Whisper files missing — will re-download"));
        }
    }
    if (prefs->summarizationModelReady.value_or(false)) {
        if (ModelPaths::isDownloaded(prefs->summarizationModelId)) {
            m_summarization.status = ModelStatus::Ready;
            m_summarization.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Summarization model files missing — will re-download"));
        }
    }
    if (prefs->visionModelReady.value_or(false)) {
        if (prefs->visionModelIdSnapshot && *prefs->visionModelIdSnapshot == m_vision.id &&
            ModelPaths::isDownloaded(m_vision.id)) {
            m_vision.status = ModelStatus::Ready;
            m_vision.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Vision model files missing or ID changed — will re-download"));
        }
    }
}

void ModelManager::savePrefs()
{
    const QJsonObject o{
        {QStringLiteral("transcriptionModelId"), m_transcription.id},
        {QStringLiteral("summarizationModelId"), m_summarization.id},
        {QStringLiteral("summarizationDisplayName"), m_summarization.displayName},
        {QStringLiteral("summarizationSize"), m_summarization.sizeDescription},
        {QStringLiteral("transcriptionModelReady"), m_transcription.status == ModelStatus::Ready},
        {QStringLiteral("summarizationModelReady"), m_summarization.status == ModelStatus::Ready},
        {QStringLiteral("visionModelReady"), m_vision.status == ModelStatus::Ready},
        {QStringLiteral("visionModelIdSnapshot"), m_vision.id},
        {QStringLiteral("appBuildNumber"), m_currentBuildNumber},
    };
    QSaveFile file(prefsFilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit()) {
        log(QStringLiteral("Failed to save prefs: ") + file.errorString());
    }
}

void ModelManager::updateRecord(ModelInfo& record, const ModelInfo& value, void (ModelManager::*changed)())
{
    if (record == value)
        return;
    const bool wasReady = allModelsReady();
    record = value;
    Q_EMIT(this->*changed)();
    if (wasReady != allModelsReady())
        Q_EMIT allModelsReadyChanged();
}

void ModelManager::setTranscriptionModel(const ModelInfo& info)
{
    updateRecord(m_transcription, info, &ModelManager::transcriptionModelChanged);
}

void ModelManager::setSummarizationModel(const ModelInfo& info)
{
    updateRecord(m_summarization, info, &ModelManager::summarizationModelChanged);
}

void ModelManager::setVisionModel(const ModelInfo& info)
{
    updateRecord(m_vision, info, &ModelManager::visionModelChanged);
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
    setLastError(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

// ---- Loading ----

namespace {

using ModelType = ModelKinds::ModelType;

int slot(ModelType type)
{
    return int(type);
}

// The per-model texts of the loads.
struct LoadTexts
{
    const char16_t* notConnected;
    const char16_t* success;
    const char16_t* errorPrefix;
    const char16_t* failure;
};

LoadTexts textsFor(ModelType type)
{
    switch (type) {
    case ModelType::Transcription:
        return {u"TranscriptionService not connected", u"✅ Transcription model ready",
                u"Transcription model: ", u"❌ Transcription model failed: "};
    case ModelType::Summarization:
        return {u"SummarizationService not connected", u"✅ Summarization model ready",
                u"Summarization model: ", u"❌ Summarization model failed: "};
    case ModelType::Vision:
        break;
    }
    return {u"VisualWalkService not connected", u"✅ Vision model ready", u"Vision model: ",
            u"❌ Vision model failed: "};
}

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

} // namespace

const ModelInfo& ModelManager::record(ModelType type) const
{
    switch (type) {
    case ModelType::Transcription:
        return m_transcription;
    case ModelType::Summarization:
        return m_summarization;
    case ModelType::Vision:
        break;
    }
    return m_vision;
}

void ModelManager::setRecord(ModelType type, const ModelInfo& info)
{
    switch (type) {
    case ModelType::Transcription:
        return setTranscriptionModel(info);
    case ModelType::Summarization:
        return setSummarizationModel(info);
    case ModelType::Vision:
        return setVisionModel(info);
    }
}

QObject* ModelManager::service(ModelType type) const
{
    switch (type) {
    case ModelType::Transcription:
        return m_transcriptionService.data();
    case ModelType::Summarization:
        return m_summarizationService.data();
    case ModelType::Vision:
        break;
    }
    return m_visualWalkService.data();
}

void ModelManager::releaseService(ModelType type)
{
    if (type == ModelType::Transcription && m_transcriptionService)
        m_transcriptionService->unloadModel();
    else if (type == ModelType::Summarization && m_summarizationService)
        m_summarizationService->unloadModel();
}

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

QCoro::Task<> ModelManager::loadAllModelsAsync()
{
    QPointer<ModelManager> self(this);
    for (ModelType type : {ModelType::Transcription, ModelType::Summarization, ModelType::Vision}) {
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
    for (ModelType type : {ModelType::Transcription, ModelType::Summarization, ModelType::Vision}) {
        const ModelStatus status = record(type).status;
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
    co_await GateAwaiter{&m_gates[slot(type)]};
    co_await runLoad(type);
    if (self)
        releaseGate(type);
}

void ModelManager::releaseGate(ModelType type)
{
    LoadGate& gate = m_gates[slot(type)];
    gate.busy = false;
    if (gate.waiters.empty())
        return;
    // The slot goes to the longest waiter; it resumes from the event loop, not inside the
    // load that just ended.
    gate.busy = true;
    const std::coroutine_handle<> next = gate.waiters.front();
    gate.waiters.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<> ModelManager::runLoad(ModelType type)
{
    QPointer<ModelManager> self(this);
    const LoadTexts texts = textsFor(type);
    // Held for the whole load; checked again after every wait.
    QPointer<QObject> loader(service(type));
    if (!loader) {
        log(QString::fromUtf16(texts.notConnected));
        co_return;
    }

    ModelInfo started = record(type);
    started.status = ModelStatus::Downloading;
    started.downloadProgress = 0;
    setRecord(type, started);

    // The archive, when the files are missing and the store has an address.
    const QString id = started.id;
    std::optional<QUrl> archiveURL;
    QString unpackInto;
    QString tryLine;
    QString missLabel;
    if (!m_archiveBaseURL.isEmpty()) {
        switch (type) {
        case ModelType::Transcription:
            if (!ModelPaths::isWhisperDownloaded()) {
                const QString variant = m_transcriptionService->recommendedVariant();
                archiveURL = BuildConfig::whisperModelURL(variant, m_archiveBaseURL);
                unpackInto = ModelPaths::whisperParentDir();
                tryLine = QStringLiteral("Whisper: trying R2 for variant ") + variant;
                missLabel = QStringLiteral("whisper-") + variant;
            }
            break;
        case ModelType::Summarization:
            if (id == kTextModelId && !ModelPaths::isDownloaded(id)) {
                archiveURL = QUrl(m_archiveBaseURL + QStringLiteral("/qwen3-4b-4bit.zip"));
                unpackInto = ModelPaths::modelDir(id);
                tryLine = QStringLiteral("Summarization: trying R2");
                missLabel = QStringLiteral("summarization");
            }
            break;
        case ModelType::Vision:
            if (ModelPaths::isSafeRepoId(id) && !ModelPaths::isDownloaded(id)) {
                archiveURL = QUrl(m_archiveBaseURL + QStringLiteral("/qwen3-vl-4b-4bit.zip"));
                unpackInto = ModelPaths::modelDir(id);
                tryLine = QStringLiteral("Vision: trying R2");
                missLabel = QStringLiteral("vision");
            }
            break;
        }
    }
    if (archiveURL) {
        log(tryLine);
        const quint64 loadNumber = ++m_loadCounter;
        m_archiveStep[slot(type)] = loadNumber;
        std::exception_ptr archiveFailure;
        // Arguments of awaited calls are built beforehand: g++ 12 mishandles temporaries with
        // destructors inside a co_await expression.
        const QUrl url = *archiveURL;
        PresignedDownloadService::ProgressHandler progress = archiveProgressHandler(type, loadNumber);
        try {
            PresignedDownloadService archives(m_unzipProgram);
            co_await archives.download(url, unpackInto, progress);
        } catch (...) {
            archiveFailure = std::current_exception();
        }
        if (!self)
            co_return;
        m_archiveStep[slot(type)] = 0;
        if (archiveFailure) {
            log(QStringLiteral("⚠️ R2 miss for ") + missLabel + QStringLiteral(" (") +
                describe(archiveFailure) + QStringLiteral(") — falling back to HuggingFace"));
            ModelInfo reset = record(type);
            reset.downloadProgress = 0;
            reset.downloadBytesWritten = 0;
            reset.downloadTotalBytes = 0;
            reset.downloadSpeedBytesPerSec = 0;
            setRecord(type, reset);
        }
        if (!loader) {
            log(QString::fromUtf16(texts.notConnected));
            co_return;
        }
    }

    // The mirror copies the service's progress into the record until the load ends.
    auto mirror = std::make_unique<QTimer>();
    mirror->setInterval(m_mirrorInterval);
    QObject::connect(mirror.get(), &QTimer::timeout, this, [this, type] { mirrorServiceProgress(type); });
    mirrorServiceProgress(type);
    mirror->start();

    std::exception_ptr failure;
    // The speech service picks the variant itself for "auto".
    const std::optional<QString> modelName =
        type == ModelType::Transcription && id == kSpeechModelId ? std::nullopt : std::optional<QString>(id);
    try {
        switch (type) {
        case ModelType::Transcription:
            co_await m_transcriptionService->loadModel(modelName);
            break;
        case ModelType::Summarization:
            co_await m_summarizationService->loadModel(modelName);
            break;
        case ModelType::Vision:
            co_await m_visualWalkService->downloadAndVerify();
            break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    mirror.reset();
    if (!self)
        co_return;

    ModelInfo ended = record(type);
    if (!failure) {
        ended.status = ModelStatus::Ready;
        ended.downloadProgress = 1.0;
        ended.errorMessage.reset();
        setRecord(type, ended);
        savePrefs();
        log(QString::fromUtf16(texts.success));
    } else {
        const QString description = describe(failure);
        ended.status = ModelStatus::Error;
        ended.errorMessage = description;
        setRecord(type, ended);
        setLastError(QString::fromUtf16(texts.errorPrefix) + description);
        log(QString::fromUtf16(texts.failure) + description);
    }
}

void ModelManager::mirrorServiceProgress(ModelType type)
{
    ModelInfo info = record(type);
    switch (type) {
    case ModelType::Transcription:
        // Only forward: the bar stays at the fetched archive's 85 % until the service passes it.
        if (!m_transcriptionService || m_transcriptionService->modelLoadProgress() <= info.downloadProgress)
            return;
        info.downloadProgress = m_transcriptionService->modelLoadProgress();
        break;
    case ModelType::Summarization:
        if (!m_summarizationService)
            return;
        info.downloadProgress = m_summarizationService->modelLoadProgress();
        break;
    case ModelType::Vision:
        if (!m_visualWalkService)
            return;
        info.downloadProgress = m_visualWalkService->downloadProgress();
        break;
    }
    setRecord(type, info);
}

PresignedDownloadService::ProgressHandler ModelManager::archiveProgressHandler(ModelType type,
                                                                               quint64 loadNumber)
{
    QPointer<ModelManager> self(this);
    QThread* home = thread();
    return [self, home, type, loadNumber](const DownloadProgress& progress) {
        if (QThread::currentThread() == home) {
            if (self)
                self->applyArchiveProgress(type, loadNumber, progress);
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, type, loadNumber, progress] {
                if (self)
                    self->applyArchiveProgress(type, loadNumber, progress);
            },
            Qt::QueuedConnection);
    };
}

void ModelManager::applyArchiveProgress(ModelType type, quint64 loadNumber, const DownloadProgress& progress)
{
    // A report that arrives after its archive step ended would undo that step's outcome.
    if (m_archiveStep[slot(type)] != loadNumber)
        return;
    ModelInfo info = record(type);
    // The fetched archive fills the bar up to 85 %; the service's load does the rest.
    info.downloadProgress = 0.85 * progress.fraction;
    info.downloadBytesWritten = progress.bytesDownloaded;
    info.downloadTotalBytes = progress.totalBytes;
    info.downloadSpeedBytesPerSec = progress.bytesPerSecond;
    setRecord(type, info);
}
