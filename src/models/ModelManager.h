#pragma once
// The catalogue of the three on-device models (speech, text, vision) with their status
// records, and the state file "model_prefs.json" that tells a later start, without loading
// anything, which models are already on disk.
//
//   ModelManager models;              // reads the state file
//   if (!models.allModelsReady()) …   // the start-up load runs
//
// Main thread only: the records and lastError change there, where the screens observe them.
#include "ModelInfo.h"

#include <QObject>
#include <QString>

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
    explicit ModelManager(QObject* parent = nullptr);
    ModelManager(const QString& prefsDirectory, const QString& currentBuildNumber, QObject* parent = nullptr);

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

Q_SIGNALS:
    void transcriptionModelChanged();
    void summarizationModelChanged();
    void visionModelChanged();
    void lastErrorChanged();
    void allModelsReadyChanged();

private:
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
};
