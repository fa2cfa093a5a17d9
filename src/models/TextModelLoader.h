#pragma once
// What the model manager needs of the summariser: load (fetching when missing) and release
// the text model, and its load progress. The summariser implements it; the manager holds it
// weakly (QPointer).
//
// Main thread: every member is called there, and the load resumes there.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class TextModelLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the text model of repository `id`; returns at once when a model is held. Throws a
    // std::exception whose what() is the user-facing text.
    virtual QCoro::Task<void> loadModel(std::optional<QString> id) = 0;
    // Releases the held model, if any.
    virtual void unloadModel() = 0;
    // 0 to 1 while a load runs.
    virtual double modelLoadProgress() const = 0;
};
