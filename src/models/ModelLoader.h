#pragma once
// What the model manager needs of a service that loads one of the models: load it (fetching
// its files when missing), release it, and its load progress. The speech service, the
// summariser and the visual-walk builder each stand behind one (adapters in the application
// layer), so this folder never links theirs. The manager keeps a weak_ptr and holds the loader
// strongly (a shared_ptr) for the whole of a load.
//
// Main thread: every member is called there, and the load resumes there.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace corvinta {

class ModelLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the model `id` (none: the service's own choice); returns at once when the service
    // holds it already. Throws a std::exception whose what() is the user-facing text.
    virtual QCoro::Task<void> loadModel(std::optional<QString> id) = 0;
    // Releases the loaded model, if any (a service that releases its own does nothing).
    virtual void unloadModel() {}
    // 0 to 1 while a load runs.
    virtual double modelLoadProgress() const = 0;
    // The speech engine's recommended variant for this computer ("" for the other models).
    virtual QString recommendedVariant() const { return {}; }
};

} // namespace corvinta
