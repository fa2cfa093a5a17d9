// What the onboarding screens' QML tests build on: a permission manager whose sound server,
// window access and notification service answer what the test sets (and can change while
// the flow is shown), the model records set as a load would, the build's tiny models placed
// by hand as the README tells a user without a network, the start-up model step, and the
// profile file as written. Registered as Corvinta.OnboardingTest; the application state comes
// from TestApp. The program's animation clock runs fast (FastAnimationClock).
#include "AppState.h"
#include "ModelManager.h"
#include "ModelPaths.h"
#include "PermissionManager.h"
#include "SettingsStore.h"
#include "UserProfile.h"

#include <QAnimationDriver>
#include <QBasicTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QTimerEvent>
#include <memory>
#include <vector>

using namespace corvinta;

namespace {

class OnboardingFixture : public QObject
{
    Q_OBJECT
    // Read by tryCompare, which polls.
    Q_PROPERTY(int micProbeCount READ micProbeCount)
public:
    using QObject::QObject;

    // A permission manager answering the values below; statuses are the enums' values.
    Q_INVOKABLE corvinta::PermissionManager* makePermissions(corvinta::SettingsStore* settings, int micStatus,
                                                             bool windowAccess, int notificationStatus)
    {
        m_mic = PermissionManager::MicStatus(micStatus);
        m_windowAccess = windowAccess;
        m_windowTitlesVisible = true;
        m_notifications = PermissionManager::NotificationStatus(notificationStatus);
        m_micProbes = 0;
        PermissionManager::Probes probes;
        QPointer<OnboardingFixture> self(this);
        probes.micStatus = [self]() -> QCoro::Task<PermissionManager::MicStatus> {
            if (!self)
                co_return PermissionManager::MicStatus::notDetermined;
            ++self->m_micProbes;
            co_return self->m_mic;
        };
        probes.windowAccess = [self] { return self && self->m_windowAccess; };
        probes.windowTitlesVisible = [self] { return !self || self->m_windowTitlesVisible; };
        probes.notificationStatus = [self]() -> QCoro::Task<PermissionManager::NotificationStatus> {
            co_return self ? self->m_notifications : PermissionManager::NotificationStatus::notDetermined;
        };
        probes.runsInstalled = []() -> QCoro::Task<bool> { co_return false; };
        // Kept until the fixture goes: a screen of an earlier test may still hold its own.
        m_perms.push_back(std::make_unique<PermissionManager>(*settings, probes));
        QQmlEngine::setObjectOwnership(m_perms.back().get(), QQmlEngine::CppOwnership);
        return m_perms.back().get();
    }
    // What the desktop answers from now on; the manager reads it at its next check.
    Q_INVOKABLE void setMic(int status) { m_mic = PermissionManager::MicStatus(status); }
    Q_INVOKABLE void setWindowAccess(bool granted) { m_windowAccess = granted; }
    // False: a Wayland desktop that lists no windows.
    Q_INVOKABLE void setWindowTitlesVisible(bool visible) { m_windowTitlesVisible = visible; }
    Q_INVOKABLE void setNotifications(int status)
    {
        m_notifications = PermissionManager::NotificationStatus(status);
    }
    int micProbeCount() const { return m_micProbes; }

    // Puts one record (0 speech, 1 text, 2 vision) in a state, as a load would.
    Q_INVOKABLE void setModel(corvinta::AppState* state, int type, int status, double progress = 0,
                              qint64 bytesWritten = 0, qint64 totalBytes = 0)
    {
        ModelManager* models = state->modelManager();
        const auto modelType = ModelKinds::ModelType(type);
        ModelInfo info = modelType == ModelKinds::ModelType::Transcription   ? models->transcriptionModel()
                         : modelType == ModelKinds::ModelType::Summarization ? models->summarizationModel()
                                                                             : models->visionModel();
        info.status = ModelKinds::ModelStatus(status);
        info.downloadProgress = progress;
        info.downloadBytesWritten = bytesWritten;
        info.downloadTotalBytes = totalBytes;
        info.errorMessage = info.status == ModelKinds::ModelStatus::Error
                                ? std::optional<QString>(QStringLiteral("unreachable"))
                                : std::nullopt;
        if (modelType == ModelKinds::ModelType::Transcription)
            models->setTranscriptionModel(info);
        else if (modelType == ModelKinds::ModelType::Summarization)
            models->setSummarizationModel(info);
        else
            models->setVisionModel(info);
    }

    // The build's tiny models (from the folder CORVINTA_FIXTURES_DIR names) in the folders and
    // under the file names the README lists for placing the models by hand; false when one
    // could not be placed.
    Q_INVOKABLE bool placeModelsByHand() const
    {
        const QString fixtures = qEnvironmentVariable("CORVINTA_FIXTURES_DIR");
        if (fixtures.isEmpty())
            return false;
        const QString models = ModelPaths::base() + QStringLiteral("models/");
        const QList<std::pair<QString, QString>> files{
            {QStringLiteral("ggml-tiny-en.bin"),
             QStringLiteral("ggerganov/whisper.cpp/large-v3-turbo-q5_0/ggml-large-v3-turbo-q5_0.bin")},
            {QStringLiteral("ggml-tiny-en.bin"),
             QStringLiteral("ggerganov/whisper.cpp/small-q5_1/ggml-small-q5_1.bin")},
            {QStringLiteral("qwen3-tiny.gguf"), QStringLiteral("Qwen/Qwen3-4B-GGUF/Qwen3-4B-Q4_K_M.gguf")},
            {QStringLiteral("qwen3vl-tiny.gguf"),
             QStringLiteral("Qwen/Qwen3-VL-4B-Instruct-GGUF/Qwen3VL-4B-Instruct-Q4_K_M.gguf")},
            {QStringLiteral("mmproj-qwen3vl-tiny.gguf"),
             QStringLiteral("Qwen/Qwen3-VL-4B-Instruct-GGUF/mmproj-Qwen3VL-4B-Instruct-F16.gguf")}};
        for (const auto& [fixture, target] : files) {
            QDir().mkpath(QFileInfo(models + target).absolutePath());
            QFile::remove(models + target);
            if (!QFile::copy(fixtures + u'/' + fixture, models + target))
                return false;
        }
        return true;
    }
    Q_INVOKABLE void removeModels() const { ModelPaths::clearModelCache(); }
    // The start-up model step of the application's start (AppState::initializeModels()).
    Q_INVOKABLE void startModelStep(corvinta::AppState* state) const
    {
        static_cast<void>(state->initializeModels());
    }

    // The profile file of the state's data folder as bytes ("" when there is none).
    Q_INVOKABLE QString profileFile(corvinta::AppState* state) const
    {
        QFile file(state->store().dataDirectory() + u'/' + UserProfile::fileName.toString());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }
    Q_INVOKABLE void writeProfileFile(corvinta::AppState* state, const QString& json) const
    {
        QFile file(state->store().dataDirectory() + u'/' + UserProfile::fileName.toString());
        if (file.open(QIODevice::WriteOnly))
            file.write(json.toUtf8());
    }

private:
    std::vector<std::unique_ptr<PermissionManager>> m_perms;
    PermissionManager::MicStatus m_mic = PermissionManager::MicStatus::notDetermined;
    bool m_windowAccess = false;
    bool m_windowTitlesVisible = true;
    PermissionManager::NotificationStatus m_notifications =
        PermissionManager::NotificationStatus::notDetermined;
    int m_micProbes = 0;
};

// Qt Quick's animation clock, running `rate` times as fast as real time: the screens'
// animations and Behaviors keep their own durations and end in a fraction of them (QML Timers
// follow this clock too while an animation runs; alone they keep real time, so the tests give
// the tour short timings of its own). The tests wait for the values the animations end on;
// their time-outs stay in real time.
class FastAnimationClock : public QAnimationDriver
{
public:
    explicit FastAnimationClock(int rate) : m_rate(rate) {}
    qint64 elapsed() const override { return m_running.isValid() ? m_running.elapsed() * m_rate : 0; }

protected:
    void start() override
    {
        m_running.start();
        m_ticks.start(kTickMs, Qt::PreciseTimer, this);
        QAnimationDriver::start();
    }
    void stop() override
    {
        m_ticks.stop();
        m_running.invalidate();
        QAnimationDriver::stop();
    }
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() == m_ticks.timerId())
            advance();
        else
            QAnimationDriver::timerEvent(event);
    }

private:
    static constexpr int kTickMs = 16;
    const int m_rate;
    QElapsedTimer m_running;
    QBasicTimer m_ticks;
};

constexpr int kAnimationClockRate = 20;

void registerFixture()
{
    // Kept to the end of the program: removed while animations are registered, it would hand
    // them to Qt's own clock as the application goes.
    (new FastAnimationClock(kAnimationClockRate))->install();
    qmlRegisterType<OnboardingFixture>("Corvinta.OnboardingTest", 1, 0, "OnboardingFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerFixture)

#include "OnboardingQmlFixture.moc"
