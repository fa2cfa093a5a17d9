#include "AppState.h"

#include "AudioFileReader.h"
#include "AudioRecordingService.h"
#include "CoreNotifications.h"
#include "Log.h"
#include "MeetingDetectionService.h"
#include "ModelLoaderAdapters.h"
#include "ModelManager.h"
#include "NotificationCenter.h"
#include "NotifKeys.h"
#include "OrblyAgentService.h"
#include "RAGService.h"
#include "RecordIds.h"
#include "ScreenCapture.h"
#include "ScreenSamplerService.h"
#include "SettingsStore.h"
#include "SpeechEngine.h"
#include "SpeakerIdentificationService.h"
#include "SummarizationService.h"
#include "TranscriptionService.h"
#include "VisualWalkService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QtConcurrent>

#include <qcorofuture.h>
#include <qcorotimer.h>

using corvinta::logLine;

namespace {

void log(const QString& text) { logLine(u"AppState", text); }

QCoro::Task<> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Seconds since 1 January 2001 00:00 UTC, the reference date of snapshot names.
qint64 secondsSinceReferenceDate(const QDateTime& now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.secsTo(now);
}

} // namespace

AppState::AppState(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_store(m_env.dataDirectory, m_env.documentsDirectory)
{
    m_meetingModel = new MeetingListModel(this);
    m_noteModel = new QuickNoteListModel(this);
    // The services, in the order the rest of the application relies on.
    m_modelManager = new ModelManager(m_env.modelPrefsDirectory.isEmpty() ? m_env.dataDirectory
                                                                          : m_env.modelPrefsDirectory,
                                      m_env.buildNumber, this);
    m_audioService = new AudioRecordingService(*m_env.settings, AudioRecordingService::Timings{},
                                               m_env.soundServerAddress, this);
    m_transcriptionService = new TranscriptionService(m_env.speechEngine, this);
    m_summarizationService = new SummarizationService(m_env.hubHost, SummarizationService::Timings{}, this);
    m_visualWalkService = new VisualWalkService(m_env.hubHost, VisualWalkService::Timings{}, 0, this);
    m_speakerService = new SpeakerIdentificationService(this);
    m_ragService = new RAGService();
    m_ragService->setParent(this);
    m_orblyAgent = new OrblyAgentService(m_env.assistantRuntime, m_env.dataDirectory, corvinta::OrblyTimings{},
                                         corvinta::UserCalendar::system(), this);
    m_meetingDetection = new MeetingDetectionService(m_env.windows, m_env.notifications, this);
    m_screenSampler = new ScreenSamplerService(m_env.screenCapture, this);

    std::shared_ptr<corvinta::speech::SpeechEngine> engine = m_env.speechEngine;
    m_speechLoader = std::make_shared<SpeechLoaderAdapter>(
        m_transcriptionService, [engine] { return engine ? engine->recommendedVariant() : QString(); });
    m_textLoader = std::make_shared<TextLoaderAdapter>(m_summarizationService);
    m_visionLoader = std::make_shared<VisionLoaderAdapter>(m_visualWalkService);
    m_modelManager->setTranscriptionService(m_speechLoader);
    m_modelManager->setSummarizationService(m_textLoader);
    m_modelManager->setVisualWalkService(m_visionLoader);

    m_silenceMonitor = new SilenceMonitor([this] { return m_isRecording; },
                                          [this] { return m_audioService->currentAudioLevel(); },
                                          m_env.silenceCheckIntervalMs, this);
    connect(m_silenceMonitor, &SilenceMonitor::reminderDue, this, &AppState::fireSilenceNotification);

    m_store.migrateFromLegacyMeetingsJSON();
    loadMeetings();
    loadNotes();

    // The index is built in the background from a copy of the list; nothing waits for it.
    m_ragService->indexAllAsync(meetings());
}

AppState::~AppState() = default;

// --- storage -------------------------------------------------------------------------------

void AppState::loadMeetings() { setMeetings(m_store.loadMeetings()); }

void AppState::loadNotes()
{
    if (auto notes = m_store.loadNotes())
        setNotes(std::move(*notes));
}

void AppState::saveMeeting(const Meeting& meeting) { m_store.saveMeeting(meeting); }

void AppState::saveNotes() { m_store.saveNotes(notes()); }

void AppState::setMeetings(QList<Meeting> meetings)
{
    m_meetingModel->reset(std::move(meetings));
    Q_EMIT meetingsChanged();
}

void AppState::insertMeeting(const Meeting& meeting)
{
    m_meetingModel->prepend(meeting);
    Q_EMIT meetingsChanged();
}

void AppState::replaceMeeting(const Meeting& meeting)
{
    if (m_meetingModel->replace(meeting))
        Q_EMIT meetingsChanged();
}

int AppState::indexOfMeeting(const QUuid& id) const
{
    return m_meetingModel->indexOf(id);
}

Meeting AppState::meetingById(const QString& meetingId) const
{
    const auto id = parseUuidText(meetingId);
    const int i = id ? indexOfMeeting(*id) : -1;
    return i < 0 ? Meeting(QUuid()) : meetings()[i];
}

void AppState::setNotes(QList<QuickNote> notes)
{
    m_noteModel->reset(std::move(notes));
    Q_EMIT notesChanged();
}

void AppState::updateNote(const QString& noteId, const std::function<void(QuickNote&)>& change)
{
    const auto id = parseUuidText(noteId);
    if (id && m_noteModel->update(*id, change)) {
        Q_EMIT notesChanged();
        saveNotes();
    }
}

void AppState::addNote(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    QuickNote note;
    note.text = trimmed;
    note.date = QDateTime::currentDateTimeUtc();
    note.meetingId = m_pendingMeetingId;
    note.isPinned = false;
    m_noteModel->prepend(note);
    Q_EMIT notesChanged();
    saveNotes();
}

void AppState::deleteNote(const QuickNote& note)
{
    if (m_noteModel->remove(note.id))
        Q_EMIT notesChanged();
    saveNotes();
}

void AppState::deleteNoteById(const QString& noteId)
{
    if (const auto id = parseUuidText(noteId)) {
        QuickNote probe(*id);
        deleteNote(probe);
    }
}

void AppState::updateNoteText(const QString& noteId, const QString& text)
{
    updateNote(noteId, [&text](QuickNote& n) { n.text = text; });
}

void AppState::setNotePinned(const QString& noteId, bool pinned)
{
    updateNote(noteId, [pinned](QuickNote& n) { n.isPinned = pinned; });
}

void AppState::addUserNote(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A note typed while no recording runs would otherwise travel into the next one.
    if (trimmed.isEmpty() || !m_isRecording)
        return;
    UserNote note;
    note.text = trimmed;
    note.timestamp = QDateTime::currentDateTimeUtc();
    QList<UserNote> notes = m_pendingUserNotes;
    notes.append(note);
    setPendingUserNotes(notes);
}

// --- snapshots -----------------------------------------------------------------------------

void AppState::captureSnapshot()
{
    if (!m_isRecording || !m_pendingMeetingId)
        return;
    const QString folder = screenshotsDirectory(*m_pendingMeetingId);
    if (m_screenSampler->isCapturing())
        captureWithSampler(QPointer<AppState>(this), folder);
    else
        captureFullScreen(QPointer<AppState>(this), folder, *m_pendingMeetingId);
}

QCoro::Task<> AppState::captureWithSampler(QPointer<AppState> self, QString folder)
{
    co_await self->m_screenSampler->captureNow(folder);
}

QCoro::Task<> AppState::captureFullScreen(QPointer<AppState> self, QString folder, QUuid meetingId)
{
    std::shared_ptr<ScreenCapture> capture = self->m_env.screenCapture;
    if (!capture)
        co_return;
    const double timestamp = self->m_audioService->recordingDuration();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString name = QStringLiteral("snap_") + QString::number(secondsSinceReferenceDate(now)) + QStringLiteral(".jpg");
    const QString path = folder + u'/' + name;
    // Futures are named before they are awaited: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QFuture<bool> capturing = QtConcurrent::run([capture, folder, path]() {
        const std::optional<DisplayInfo> display = capture->primaryDisplay();
        if (!display)
            return false;
        const std::optional<QImage> image = capture->capture(CaptureFilter::forDisplay(*display), display->geometry.size());
        if (!image || image->isNull())
            return false;
        QDir().mkpath(folder);
        // A failed write still records the screenshot, as a failed JPEG encode does not.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            image->save(&file, "JPEG", 82);
        return true;
    });
    const bool written = co_await capturing;
    if (!self || !written)
        co_return;
    // The recording may have ended (or another begun) while the picture was taken.
    if (!self->m_isRecording || self->m_pendingMeetingId != meetingId)
        co_return;
    MeetingScreenshot shot;
    shot.timestamp = timestamp;
    shot.imageFileURL = QUrl::fromLocalFile(path);
    self->m_screenSampler->appendCapturedScreenshot(shot);
    log(QStringLiteral("Snap saved → ") + name);
}

// --- recording -----------------------------------------------------------------------------

QString AppState::dateText(const QDateTime& when)
{
    const QLocale locale;
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") +
           locale.toString(local.time(), QLocale::ShortFormat);
}

void AppState::startRecordingFromUi()
{
    setRecordingErrorMessage(std::nullopt);
    [](QPointer<AppState> self) -> QCoro::Task<> {
        try {
            co_await self->startRecording();
        } catch (const std::exception&) {
            // The message is in recordingErrorMessage already.
        }
    }(QPointer<AppState>(this));
}

QCoro::Task<> AppState::startRecording(std::optional<CaptureFilter> screenFilter)
{
    // A second start while one runs or is starting is ignored.
    if (m_isRecording || m_isStarting)
        co_return;
    m_isStarting = true;
    QPointer<AppState> self(this);
    const QUuid meetingId = QUuid::createUuid();
    setPendingMeetingId(meetingId);
    setPendingUserNotes({});
    std::exception_ptr failure;
    QUrl url;
    try {
        url = co_await m_audioService->startRecording();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_isStarting = false;
    if (failure) {
        setPendingMeetingId(std::nullopt);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            setRecordingErrorMessage(QString::fromUtf8(e.what()));
        }
        std::rethrow_exception(failure);
    }
    setCurrentRecordingURL(url);
    setRecording(true);
    m_meetingDetection->setIsRecording(true);
    startSilenceMonitor();
    if (screenFilter)
        m_screenSampler->start(*screenFilter, screenshotsDirectory(meetingId), QDateTime::currentDateTimeUtc());
}

void AppState::startScreenCapture(const CaptureFilter& filter)
{
    if (!m_isRecording || !m_pendingMeetingId)
        return;
    m_screenSampler->start(filter, screenshotsDirectory(*m_pendingMeetingId), QDateTime::currentDateTimeUtc());
}

void AppState::stopRecordingAndProcess()
{
    if (!m_currentRecordingURL)
        return;
    ProcessingInput input;
    input.url = *m_currentRecordingURL;
    // The meeting's length is the time actually recorded, pauses left out.
    input.duration = m_audioService->recordedDuration();
    input.meetingId = m_pendingMeetingId;

    setRecording(false);
    m_meetingDetection->setIsRecording(false);
    m_meetingDetection->resetEndDetection();
    stopSilenceMonitor();
    setCurrentRecordingURL(std::nullopt);
    setPendingMeetingId(std::nullopt);
    input.userNotes = m_pendingUserNotes;
    setPendingUserNotes({});
    input.screenshots = m_screenSampler->stop();
    input.title = QStringLiteral("Meeting — ") + dateText(QDateTime::currentDateTime());

    stopAndQueue(QPointer<AppState>(this), std::move(input));
}

QCoro::Task<> AppState::stopAndQueue(QPointer<AppState> self, ProcessingInput input)
{
    try {
        co_await self->m_audioService->stopRecording();
    } catch (const std::exception& e) {
        logLine(u"AppState", QStringLiteral("Stopping the recording failed: ") + QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    self->m_processingQueue.enqueue([self, input]() -> QCoro::Task<> {
        if (self)
            co_await processAudio(self, input);
    });
}

QCoro::Task<> AppState::processAudio(QPointer<AppState> self, ProcessingInput input)
{
    self->beginJob();
    Meeting meeting(input.meetingId.value_or(QUuid::createUuid()));
    meeting.title = input.title;
    meeting.date = QDateTime::currentDateTimeUtc();
    meeting.duration = input.duration;
    meeting.audioFileURL = input.url;
    meeting.screenshots = input.screenshots;
    meeting.userNotes = input.userNotes;

    self->setProcessingStatus(QStringLiteral("Transcribing audio…"));
    QList<TranscriptSegment> segments = co_await self->m_transcriptionService->transcribe(input.url);
    if (!self)
        co_return;

    self->setProcessingStatus(QStringLiteral("Identifying speakers…"));
    const SpeakerLabelling labelled = self->m_speakerService->identifySpeakers(segments);
    meeting.transcriptSegments = labelled.segments;
    meeting.speakers = labelled.speakers;
    co_await sleepMs(self->m_env.speakerPauseMs);
    if (!self)
        co_return;

    const QString transcript = meeting.fullTranscript();
    bool notesFailed = false;
    if (!transcript.trimmed().isEmpty()) {
        self->setProcessingStatus(QStringLiteral("Generating notes…"));
        const auto result = co_await self->m_summarizationService->summarize(transcript);
        if (!self)
            co_return;
        if (result) {
            meeting.title = result->title;
            meeting.summary = result->notes;
            meeting.briefSummary = result->briefSummary;
        } else {
            notesFailed = true;
        }
    }

    self->insertMeeting(meeting);
    self->saveMeeting(meeting);
    self->m_ragService->indexMeeting(meeting);
    // Notes that failed are not announced as ready; the meeting keeps its transcript.
    if (!notesFailed)
        self->sendNotesReadyNotification(meeting.title);
    Q_EMIT self->meetingProcessed(uuidText(meeting.id));
    self->releaseJob();
}

void AppState::beginJob()
{
    ++m_activeProcessingTasks;
    Q_EMIT activeProcessingTasksChanged();
}

void AppState::releaseJob()
{
    QTimer::singleShot(0, this, [this] {
        --m_activeProcessingTasks;
        Q_EMIT activeProcessingTasksChanged();
        if (m_activeProcessingTasks == 0)
            setProcessingStatus(QString());
    });
}

QCoro::Task<> AppState::processImportedAudio(QUrl url)
{
    QPointer<AppState> self(this);
    const QString source = url.toLocalFile();
    const QString name = QFileInfo(source).fileName();
    QDir().mkpath(m_env.documentsDirectory);
    const QString copy = m_env.documentsDirectory + u'/' +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'_' + name;
    QFuture<bool> copying = QtConcurrent::run([source, copy] { return QFile::copy(source, copy); });
    const bool copied = co_await copying;
    if (!self)
        co_return;
    if (!copied) {
        corvinta::logRaw(QStringLiteral("Failed to copy imported file: could not copy ") + source);
        co_return;
    }
    QFuture<double> probing = QtConcurrent::run([copy] {
        const auto reader = AudioFileReader::open(copy);
        return reader ? reader->info().declaredDurationSeconds : 0.0;
    });
    const double seconds = co_await probing;
    if (!self)
        co_return;
    ProcessingInput input;
    input.url = QUrl::fromLocalFile(copy);
    input.title = QFileInfo(name).completeBaseName();
    if (input.title.isEmpty())
        input.title = QStringLiteral("Imported — ") + dateText(QDateTime::currentDateTime());
    input.duration = std::isfinite(seconds) ? seconds : 0.0;
    m_processingQueue.enqueue([self, input]() -> QCoro::Task<> {
        if (self)
            co_await processAudio(self, input);
    });
}

QCoro::Task<> AppState::emergencyStop()
{
    if (!m_isRecording)
        co_return;
    QPointer<AppState> self(this);
    const double duration = m_audioService->recordedDuration();
    const std::optional<QUuid> id = m_pendingMeetingId;
    const QList<UserNote> notes = m_pendingUserNotes;
    const QList<MeetingScreenshot> screenshots = m_screenSampler->stop();

    setRecording(false);
    m_meetingDetection->setIsRecording(false);
    m_meetingDetection->resetEndDetection();
    setCurrentRecordingURL(std::nullopt);
    setPendingMeetingId(std::nullopt);
    setPendingUserNotes({});
    stopSilenceMonitor();

    const std::optional<QUrl> audio = co_await m_audioService->stopRecordingQuick();
    if (!self)
        co_return;
    if (audio && QFile::exists(audio->toLocalFile())) {
        Meeting meeting(id.value_or(QUuid::createUuid()));
        meeting.title = QStringLiteral("Recording ") + dateText(QDateTime::currentDateTime()) +
                        QStringLiteral(" (interrupted)");
        meeting.date = QDateTime::currentDateTimeUtc();
        meeting.duration = duration;
        meeting.audioFileURL = *audio;
        meeting.screenshots = screenshots;
        meeting.userNotes = notes;
        insertMeeting(meeting);
        saveMeeting(meeting);
        log(QStringLiteral("emergencyStop: saved partial meeting '") + meeting.title + QStringLiteral("' → ") +
            QFileInfo(audio->toLocalFile()).fileName());
    } else {
        log(QStringLiteral("emergencyStop: no audio file found — nothing saved"));
    }
}

void AppState::regenerateNotesFromUi(const QString& meetingId)
{
    if (const auto id = parseUuidText(meetingId))
        regenerateMeetingNotes(*id);
}

QCoro::Task<> AppState::regenerateMeetingNotes(QUuid meetingId)
{
    const int i = indexOfMeeting(meetingId);
    if (i < 0)
        co_return;
    const QString transcript = meetings()[i].fullTranscript();
    if (transcript.trimmed().isEmpty())
        co_return;
    QPointer<AppState> self(this);
    beginJob();
    setProcessingStatus(QStringLiteral("Regenerating notes…"));
    const auto result = co_await m_summarizationService->summarize(transcript);
    if (!self)
        co_return;
    if (result) {
        const int j = indexOfMeeting(meetingId);
        if (j >= 0) {
            Meeting meeting = meetings()[j];
            meeting.summary = result->notes;
            meeting.briefSummary = result->briefSummary;
            meeting.title = result->title;
            replaceMeeting(meeting);
            saveMeeting(meeting);
        }
    }
    releaseJob();
}

QCoro::Task<> AppState::generateVisualWalk(QUuid meetingId)
{
    const int i = indexOfMeeting(meetingId);
    if (i < 0 || meetings()[i].screenshots.isEmpty())
        co_return;
    QPointer<AppState> self(this);
    const Meeting copy = meetings()[i];
    beginJob();
    const std::optional<QString> document = co_await m_visualWalkService->generate(copy);
    if (!self)
        co_return;
    if (document) {
        const int j = indexOfMeeting(meetingId);
        if (j >= 0) {
            Meeting meeting = meetings()[j];
            meeting.visualWalk = *document;
            replaceMeeting(meeting);
            saveMeeting(meeting);
        }
    }
    releaseJob();
}

void AppState::deleteMeeting(const Meeting& meeting)
{
    if (m_meetingModel->remove(meeting.id))
        Q_EMIT meetingsChanged();
    if (m_selectedMeetingId == meeting.id)
        setSelectedMeetingId(std::nullopt);
    m_store.deleteMeetingFiles(meeting);
    m_ragService->deleteMeeting(meeting.id);
}

void AppState::deleteMeetingById(const QString& meetingId)
{
    const auto id = parseUuidText(meetingId);
    const int i = id ? indexOfMeeting(*id) : -1;
    if (i >= 0)
        deleteMeeting(Meeting(meetings()[i]));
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
    if (m_env.screenCapture) {
        std::shared_ptr<ScreenCapture> capture = m_env.screenCapture;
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

void AppState::startSilenceMonitor()
{
    if (!m_env.settings->value(NotifKeys::silenceEnabled).toBool())
        return;
    m_silenceMonitor->start(m_env.settings->value(NotifKeys::silenceMinutes).toInt());
}

void AppState::stopSilenceMonitor()
{
    m_silenceMonitor->stop();
    if (m_env.notifications) {
        m_env.notifications->removePending({CoreNotifications::silenceId});
        m_env.notifications->removeDelivered({CoreNotifications::silenceId});
    }
}

void AppState::fireSilenceNotification(int minutes)
{
    if (!m_env.notificationsEnabled || !m_env.notifications)
        return;
    NotificationRequest request;
    request.identifier = CoreNotifications::silenceId;
    request.title = CoreNotifications::silenceTitle;
    request.body = CoreNotifications::silenceBody(minutes);
    m_env.notifications->add(request);
}

void AppState::sendNotesReadyNotification(const QString& title)
{
    if (!m_env.notificationsEnabled || !m_env.notifications)
        return;
    if (!m_env.settings->value(NotifKeys::notesReady).toBool())
        return;
    NotificationRequest request;
    request.identifier = CoreNotifications::newNotesReadyId();
    request.title = CoreNotifications::notesReadyTitle;
    request.body = CoreNotifications::notesReadyBody(title);
    m_env.notifications->add(request);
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

void AppState::setCurrentView(AppViewMode mode)
{
    if (m_currentView == mode)
        return;
    m_currentView = mode;
    Q_EMIT currentViewChanged();
}

void AppState::setSelectedNavItem(NavigationItem item)
{
    if (m_selectedNavItem == item)
        return;
    m_selectedNavItem = item;
    Q_EMIT selectedNavItemChanged();
}

void AppState::setSelectedDate(const QDateTime& date)
{
    if (m_selectedDate == date)
        return;
    m_selectedDate = date;
    Q_EMIT selectedDateChanged();
}

void AppState::setSelectedMeetingId(const std::optional<QUuid>& id)
{
    if (m_selectedMeetingId == id)
        return;
    m_selectedMeetingId = id;
    Q_EMIT selectedMeetingIdChanged();
}

QString AppState::selectedMeetingIdText() const
{
    return m_selectedMeetingId ? uuidText(*m_selectedMeetingId) : QString();
}

void AppState::setSelectedMeetingIdText(const QString& text)
{
    setSelectedMeetingId(parseUuidText(text));
}
