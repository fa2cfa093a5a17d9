#pragma once
// What the model manager needs of the speech service: load the speech model (fetching it when
// missing), release it, its load progress and the engine's recommended variant. The speech
// service implements it; the manager holds it weakly (QPointer), so this folder never links
// the capture layer.
//
// Main thread: every member is called there, and the load resumes there.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class SpeechModelLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the variant `modelName` (the recommended one when none); returns at once when a
    // model is loaded already. Throws a std::exception whose what() is the user-facing text.
    virtual QCoro::Task<void> loadModel(std::optional<QString> modelName) = 0;
    // Releases the loaded model, if any.
    virtual void unloadModel() = 0;
    // 0 to 1 while a load runs.
    virtual double modelLoadProgress() const = 0;
    // The variant the engine recommends for this computer ("" when it has none).
    virtual QString recommendedVariant() const = 0;
};
