#include "AppState.h"

#include "AppEnvironment.h"
#include "AudioFileReader.h"
#include "AudioRecordingService.h"
#include "BuildConfig.h"
#include "CoreNotifications.h"
#include "FeedbackService.h"
#include "Log.h"
#include "MeetingDetectionService.h"
#include "ModelLoaderAdapters.h"
#include "ModelManager.h"
#include "Navigation.h"
#include "NotificationCenter.h"
#include "OrblyAgentService.h"
#include "PoolJob.h"
#include "PrivateFiles.h"
#include "RAGService.h"
#include "RecordIds.h"
#include "RecordingClock.h"
#include "RecordingFiles.h"
#include "ScreenCapture.h"
#include "ScreenSamplerService.h"
#include "ServiceHosts.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "SilenceMonitor.h"
#include "SpeakerIdentificationService.h"
#include "SpeechEngine.h"
#include "SummarizationService.h"
#include "TranscriptionService.h"
#include "UpdateService.h"
#include "VisualWalkService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <qcorotimer.h>

namespace corvinta {

AppState::AppState(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::make_unique<const Environment>(std::move(environment))),
      m_store(m_env->dataFolder, m_env->documentsDirectory)
{
    if (m_env->dataFolder.isEmpty())
        qFatal("[AppState] No data folder was handed in");
    // The meetings, their recordings and screenshots are the user's alone: everything made from
    // here on, and what an earlier version left readable to others.
    privatefiles::restrictNewFiles();
    QDir().mkpath(m_env->dataFolder.root());
    if (const int changed = privatefiles::tightenTree(m_env->dataFolder.root()))
        logLine(u"AppState",
                QStringLiteral("Made %1 files and folders of the data folder private").arg(changed));
    m_navigation = new Navigation(this);
    m_meetingModel = new MeetingListModel(this);
    m_noteModel = new QuickNoteListModel(this);
    // The services, in the order the rest of the application relies on. The update and feedback
    // hosts are settings (their defaults are Corvinta's own HTTPS hosts).
    m_updateService = new UpdateService(ServiceHosts::updateHost(*m_env->settings),
                                        corvinta::BuildConfig::version(), m_env->updateTimings, this);
    m_feedbackService = new FeedbackService(ServiceHosts::feedbackHost(*m_env->settings),
                                            {corvinta::BuildConfig::version(), m_env->buildNumber},
                                            m_env->feedbackTimings, this);
    m_modelManager = new ModelManager(m_env->dataFolder.root(), m_env->buildNumber, this);
    m_audioService = new AudioRecordingService(*m_env->settings, m_env->dataFolder, m_env->audioTimings,
                                               m_env->soundServerAddress, this);
    connect(m_audioService, &AudioRecordingService::recordingFilesClosed, this, &AppState::quitWorkChanged);
    // A recording whose sound server went away for good is stopped and kept, and the screens say
    // why.
    connect(m_audioService, &AudioRecordingService::recordingInterrupted, this,
            [this](const QString& message) {
                if (!m_isRecording)
                    return;
                logLine(u"AppState", QStringLiteral("The recording is stopped: ") + message);
                setRecordingErrorMessage(message);
                stopRecordingAndProcess();
            });
    // The models' measured rates, which scale the transcription and generation time limits,
    // kept with the models' state.
    const auto speed = std::make_shared<corvinta::RunSpeedBook>(m_env->dataFolder.file(u"model_speed.json"));
    m_transcriptionService = new TranscriptionService(m_env->speechEngine, TranscriptionService::TimeLimits{},
                                                      speech::DecodingOptions{}, speed, this);
    m_summarizationService = new SummarizationService(m_env->hubHost, m_env->summarizationTimings,
                                                      m_env->engineThreads, speed, this);
    m_visualWalkService =
        new VisualWalkService(m_env->hubHost, m_env->visualWalkTimings, m_env->engineThreads, speed, this);
    m_speakerService = new SpeakerIdentificationService(this);
    m_ragService = std::make_shared<RAGService>(m_env->sentenceEmbedding);
    m_orblyAgent = new OrblyAgentService(m_env->assistantRuntime, m_env->dataFolder.root(),
                                         m_env->assistantTimings, corvinta::UserCalendar::system(), this);
    m_meetingDetection =
        new MeetingDetectionService(m_env->detectionWindows ? m_env->detectionWindows : m_env->windows,
                                    m_env->notifications, m_env->meetingDetectionTimings, this);
    m_screenSampler = new ScreenSamplerService(m_env->screenCapture, m_env->screenSamplerTimings, this);
    // The recording's clock, and with it the screen sampling, pauses and resumes with the
    // recorder, so that screenshots are stamped in the recording's time, as its transcript is.
    connect(m_audioService, &AudioRecordingService::isPausedChanged, this, [this] {
        if (m_recordingClock && (m_isRecording || m_isStarting))
            m_recordingClock->setPaused(m_audioService->isPaused());
    });

    std::shared_ptr<corvinta::speech::SpeechEngine> engine = m_env->speechEngine;
    m_speechLoader = std::make_shared<SpeechLoaderAdapter>(
        m_transcriptionService, [engine] { return engine ? engine->recommendedVariant() : QString(); });
    m_textLoader = std::make_shared<TextLoaderAdapter>(m_summarizationService);
    m_visionLoader = std::make_shared<VisionLoaderAdapter>(m_visualWalkService);
    m_modelManager->setTranscriptionService(m_speechLoader);
    m_modelManager->setSummarizationService(m_textLoader);
    m_modelManager->setVisualWalkService(m_visionLoader);

    m_silenceMonitor = new SilenceMonitor([this] { return m_isRecording; },
                                          [this] { return m_audioService->currentAudioLevel(); },
                                          m_env->silenceCheckIntervalMs, this);
    connect(m_silenceMonitor, &SilenceMonitor::reminderDue, this, &AppState::fireSilenceNotification);

    m_store.migrateFromLegacyMeetingsJSON();
    loadMeetings();
    loadNotes();

    // The index is built in the background from a copy of the list; nothing waits for it.
    m_ragService->indexAllAsync(meetings());

    resumeUnprocessedMeetings();

    // A meeting whose transcription failed (no speech model yet, as on an offline first run) is
    // processed once the model is ready.
    connect(m_modelManager, &ModelManager::transcriptionModelChanged, this, [this] {
        if (m_transcriptionFailed.isEmpty() ||
            m_modelManager->transcriptionModel().status != ModelManager::ModelStatus::Ready)
            return;
        const QSet<QUuid> failed = std::exchange(m_transcriptionFailed, {});
        for (qsizetype i = meetings().size() - 1; i >= 0; --i)
            if (failed.contains(meetings()[i].id) && meetings()[i].needsProcessing)
                queueProcessing(meetings()[i].id);
    });
}

AppState::~AppState()
{
    // A copy still running would hold the process's exit until it ends.
    m_importStop->store(true);
    // The event loop has ended: nothing would resume a job that is waiting for its engine, and
    // the process would wait for the engine's thread.
    stopEngineJobs();
    waitForEngineJobs();
    // The assistant searches the index from its workers: it goes first, and the index goes
    // with this object's last reference to it, after the destructor's body.
    delete m_orblyAgent;
    m_orblyAgent = nullptr;
}

SettingsStore* AppState::settings() const
{
    return m_env->settings;
}

std::shared_ptr<ScreenCapture> AppState::screenCapture() const
{
    return m_env->screenCapture;
}

WindowSource* AppState::windowSource() const
{
    return m_env->windows;
}

PortalScreenCast* AppState::portalScreenCast() const
{
    return m_env->screenCast;
}

const corvinta::DataFolder& AppState::dataFolder() const
{
    return m_env->dataFolder;
}

bool AppState::recordingFilesOpen() const
{
    return m_isStarting || m_isRecording || m_emergencyStopsInFlight > 0 ||
           m_audioService->hasOpenRecordingFiles();
}

void AppState::leaveUnfinishedWork()
{
    m_audioService->leaveUnfinishedMixes();
    m_importStop->store(true);
}

void AppState::waitForEngineJobs()
{
    // The jobs run on the engines' pool and the assistant's own; they hold pointers into the
    // services and their models (a generation runs on the service's loaded model), which go
    // after this. Asked to stop, each ends at its next step.
    if (m_orblyAgent)
        m_orblyAgent->waitForEngineJobs();
    engineJobPool()->waitForDone();
}

void AppState::stopEngineJobs()
{
    if (m_engineJobsStopped)
        return;
    m_engineJobsStopped = true;
    logLine(u"AppState", QStringLiteral("Stopping the engines' jobs for the quit"));
    m_transcriptionService->stopEngineJobs();
    m_summarizationService->stopEngineJobs();
    m_visualWalkService->stopEngineJobs();
    if (m_orblyAgent)
        m_orblyAgent->stopEngineJobs();
}

// --- start-up models -----------------------------------------------------------------------

QCoro::Task<> AppState::initializeModels()
{
    if (m_isInitializingModels)
        co_return;
    m_isInitializingModels = true;
    Q_EMIT isInitializingModelsChanged();
    QPointer<AppState> self(this);
    // Detection starts once per run; a later call only repeats the model check.
    if (!m_detectionStarted) {
        m_detectionStarted = true;
        m_meetingDetection->startMonitoring();
    }
    if (m_env->screenCapture) {
        std::shared_ptr<ScreenCapture> capture = m_env->screenCapture;
        // Asking for the displays once is what makes a desktop that guards screen capture ask
        // the user; the answer itself is not needed here.
        QFuture<void> probe = QtConcurrent::run([capture] { capture->displays(); });
        co_await probe;
        if (!self)
            co_return;
    }
    if (!m_modelManager->allModelsReady())
        co_await m_modelManager->loadAllModelsAsync();
    if (!self)
        co_return;
    m_isInitializingModels = false;
    Q_EMIT isInitializingModelsChanged();
}

// --- silence monitor and notifications -----------------------------------------------------

bool AppState::postsNotifications() const
{
    return m_env->notificationsEnabled && m_env->notifications && m_env->notifications->mayPost();
}

void AppState::startSilenceMonitor()
{
    if (!m_env->settings->value(SettingsKeys::silenceEnabled).toBool())
        return;
    m_silenceMonitor->start(m_env->settings->value(SettingsKeys::silenceMinutes).toInt());
}

void AppState::stopSilenceMonitor()
{
    m_silenceMonitor->stop();
    if (m_env->notifications) {
        m_env->notifications->removePending({CoreNotifications::silenceId});
        m_env->notifications->removeDelivered({CoreNotifications::silenceId});
    }
}

void AppState::fireSilenceNotification(int minutes)
{
    if (!postsNotifications())
        return;
    NotificationRequest request;
    request.identifier = CoreNotifications::silenceId;
    request.title = CoreNotifications::silenceTitle;
    request.body = CoreNotifications::silenceBody(minutes);
    m_env->notifications->add(request);
}

void AppState::sendNotesReadyNotification(const QString& title)
{
    if (!postsNotifications())
        return;
    if (!m_env->settings->value(SettingsKeys::notesReady).toBool())
        return;
    NotificationRequest request;
    request.identifier = CoreNotifications::newNotesReadyId();
    request.title = CoreNotifications::notesReadyTitle;
    request.body = CoreNotifications::notesReadyBody(title);
    m_env->notifications->add(request);
}

void AppState::sendStartRefusedNotification()
{
    if (!postsNotifications())
        return;
    NotificationRequest request;
    request.identifier = CoreNotifications::startRefusedId;
    request.title = CoreNotifications::startRefusedTitle;
    request.body = kQuittingMessage;
    // At once: the application ends as soon as the quit's work is done.
    request.delayMs = 0;
    m_env->notifications->add(request);
}

// --- observable setters --------------------------------------------------------------------

void AppState::setProcessingStatus(const QString& status)
{
    if (m_processingStatus == status)
        return;
    m_processingStatus = status;
    Q_EMIT processingStatusChanged();
}

void AppState::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
}

void AppState::setCurrentRecordingURL(const std::optional<QUrl>& url)
{
    if (m_currentRecordingURL == url)
        return;
    m_currentRecordingURL = url;
    Q_EMIT currentRecordingURLChanged();
}

void AppState::setRecordingErrorMessage(const std::optional<QString>& message)
{
    if (m_recordingErrorMessage == message)
        return;
    m_recordingErrorMessage = message;
    Q_EMIT recordingErrorMessageChanged();
}

void AppState::setRecordingErrorText(const QString& text)
{
    setRecordingErrorMessage(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void AppState::setPendingMeetingId(const std::optional<QUuid>& id)
{
    if (m_pendingMeetingId == id)
        return;
    m_pendingMeetingId = id;
    Q_EMIT pendingMeetingIdChanged();
}

QString AppState::pendingMeetingIdText() const
{
    return m_pendingMeetingId ? uuidText(*m_pendingMeetingId) : QString();
}

void AppState::setPendingUserNotes(const QList<UserNote>& notes)
{
    if (m_pendingUserNotes == notes)
        return;
    m_pendingUserNotes = notes;
    Q_EMIT pendingUserNotesChanged();
}

QVariantList AppState::pendingUserNotesVariant() const
{
    QVariantList list;
    for (const UserNote& n : m_pendingUserNotes)
        list.append(QVariant::fromValue(n));
    return list;
}

} // namespace corvinta
