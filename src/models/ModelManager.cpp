#include "ModelManager.h"

#include "BuildConfig.h"
#include "DataPaths.h"
#include "Log.h"
#include "ModelPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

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
    : QObject(parent), m_prefsDirectory(prefsDirectory), m_currentBuildNumber(currentBuildNumber),
      m_transcription(catalogueRecord(kSpeechModelId, QStringLiteral("Orbly Voice"),
                                      ModelKinds::ModelType::transcription, QStringLiteral("~1.5 GB"))),
      m_summarization(catalogueRecord(kTextModelId, QStringLiteral("Orbly Intelligence"),
                                      ModelKinds::ModelType::summarization, QStringLiteral("~2.5 GB"))),
      m_vision(catalogueRecord(kVisionModelId, QStringLiteral("Orbly Vision"), ModelKinds::ModelType::vision,
                               QStringLiteral("~2 GB")))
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
    return m_transcription.status == ModelStatus::ready && m_summarization.status == ModelStatus::ready &&
           m_vision.status == ModelStatus::ready;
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
            m_transcription.status = ModelStatus::ready;
            m_transcription.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Whisper files missing — will re-download"));
        }
    }
    if (prefs->summarizationModelReady.value_or(false)) {
        if (ModelPaths::isDownloaded(prefs->summarizationModelId)) {
            m_summarization.status = ModelStatus::ready;
            m_summarization.downloadProgress = 1.0;
        } else {
            log(QStringLiteral("Summarization model files missing — will re-download"));
        }
    }
    if (prefs->visionModelReady.value_or(false)) {
        if (prefs->visionModelIdSnapshot && *prefs->visionModelIdSnapshot == m_vision.id &&
            ModelPaths::isDownloaded(m_vision.id)) {
            m_vision.status = ModelStatus::ready;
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
        {QStringLiteral("transcriptionModelReady"), m_transcription.status == ModelStatus::ready},
        {QStringLiteral("summarizationModelReady"), m_summarization.status == ModelStatus::ready},
        {QStringLiteral("visionModelReady"), m_vision.status == ModelStatus::ready},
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
