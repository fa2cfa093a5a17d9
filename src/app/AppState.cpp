#include "AppState.h"

#include "AudioFileReader.h"
#include "AudioRecordingService.h"
#include "BuildConfig.h"
#include "CoreNotifications.h"
#include "Log.h"
#include "MeetingDetectionService.h"
#include "ModelLoaderAdapters.h"
#include "ModelManager.h"
#include "NotifKeys.h"
#include "NotificationCenter.h"
#include "OrblyAgentService.h"
#include "RAGService.h"
#include "RecordIds.h"
#include "RecordingFiles.h"
#include "ScreenCapture.h"
#include "ScreenSamplerService.h"
#include "ServiceHosts.h"
#include "SettingsStore.h"
#include "SpeakerIdentificationService.h"
#include "SpeechEngine.h"
#include "SummarizationService.h"
#include "TranscriptionService.h"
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
    // The services, in the order the rest of the application relies on. The update and feedback
    // hosts are settings (their defaults are Corvinta's own HTTPS hosts).
    m_updateService =
        new UpdateService(ServiceHosts::updateHost(*m_env.settings), corvinta::BuildConfig::version(), this);
    m_feedbackService = new FeedbackService(ServiceHosts::feedbackHost(*m_env.settings),
                                            {corvinta::BuildConfig::version(), m_env.buildNumber}, this);
    m_modelManager = new ModelManager(m_env.modelPrefsDirectory.isEmpty() ? m_env.dataDirectory
                                                                          : m_env.modelPrefsDirectory,
                                      m_env.buildNumber, this);
    m_audioService = new AudioRecordingService(*m_env.settings, AudioRecordingService::Timings{},
                                               m_env.soundServerAddress, this);
    m_transcriptionService = new TranscriptionService(m_env.speechEngine, this);
    // The models' measured rates, which scale the generation time limits, kept with the models'
    // state.
    const auto speed = std::make_shared<corvinta::RunSpeedBook>(
        (m_env.modelPrefsDirectory.isEmpty() ? m_env.dataDirectory : m_env.modelPrefsDirectory) +
        QStringLiteral("/model_speed.json"));
    m_summarizationService = new SummarizationService(m_env.hubHost, SummarizationService::Timings{},
                                                      m_env.engineThreads, speed, this);
    m_visualWalkService =
        new VisualWalkService(m_env.hubHost, VisualWalkService::Timings{}, m_env.engineThreads, speed, this);
    m_speakerService = new SpeakerIdentificationService(this);
    m_ragService = std::make_shared<RAGService>(m_env.sentenceEmbedding);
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

    resumeUnprocessedMeetings();
}

AppState::~AppState()
{
    // The assistant searches the index from its workers: it goes first, waiting for them, and
    // the index goes with this object's last reference to it, after the destructor's body.
    delete m_orblyAgent;
    m_orblyAgent = nullptr;
}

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
    const QString stem = QStringLiteral("snap_") + QString::number(secondsSinceReferenceDate(now));
    // Futures are named before they are awaited: g++ 12 destroys temporaries of a co_await
    // expression twice.
    QFuture<QString> capturing = QtConcurrent::run([capture, folder, stem]() -> QString {
        const std::optional<DisplayInfo> display = capture->primaryDisplay();
        if (!display)
            return {};
        const std::optional<QImage> image = capture->capture(CaptureFilter::forDisplay(*display), display->geometry.size());
        if (!image || image->isNull())
            return {};
        QDir().mkpath(folder);
        // A second snapshot within the same second gets its own file ("snap_N_2.jpg").
        for (int n = 1; n < 1000; ++n) {
            const QString name =
                stem + (n == 1 ? QString() : u'_' + QString::number(n)) + QStringLiteral(".jpg");
            QFile file(folder + u'/' + name);
            if (file.exists())
                continue;
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return {};
            if (image->save(&file, "JPEG", 82) && file.flush())
                return name;
            file.remove();
            return {};
        }
        return {};
    });
    const QString name = co_await capturing;
    if (name.isEmpty()) {
        log(QStringLiteral("Snapshot could not be saved in ") + folder);
        co_return;
    }
    if (!self)
        co_return;
    // The recording may have ended (or another begun) while the picture was taken.
    if (!self->m_isRecording || self->m_pendingMeetingId != meetingId)
        co_return;
    MeetingScreenshot shot;
    shot.timestamp = timestamp;
    shot.imageFileURL = QUrl::fromLocalFile(folder + u'/' + name);
    self->m_screenSampler->appendCapturedScreenshot(shot);
    log(QStringLiteral("Snap saved → ") + name);
}

// --- recording -----------------------------------------------------------------------------

QString AppState::abbreviatedDateFormat(const QLocale& locale)
{
    // The locale's long date without its weekday, and with abbreviated month names: "MMM d,
    // yyyy" in US English, "d. MMM yyyy" in German, "yyyy年M月d日" in Japanese.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("\\s*,?\\s*dddd\\s*,?\\s*"));
    const QRegularExpressionMatch match = weekday.match(format);
    if (match.hasMatch()) {
        const bool atStart = match.capturedStart() == 0;
        const bool atEnd = match.capturedEnd() == format.size();
        format.replace(match.capturedStart(), match.capturedLength(),
                       atStart || atEnd ? QString() : QStringLiteral(" "));
    }
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

QString AppState::dateText(const QDateTime& when, const QLocale& locale)
{
    const QDateTime local = when.toLocalTime();
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QStringLiteral(", ") +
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
    setStarting(true);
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
    setStarting(false);
    if (failure) {
        setPendingMeetingId(std::nullopt);
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            setRecordingErrorMessage(QString::fromUtf8(e.what()));
        }
        std::rethrow_exception(failure);
    }
    m_recordingStartedAt = QDateTime::currentDateTimeUtc();
    setCurrentRecordingURL(url);
    setRecording(true);
    m_meetingDetection->setIsRecording(true);
    startSilenceMonitor();
    if (screenFilter)
        m_screenSampler->start(*screenFilter, screenshotsDirectory(meetingId), m_recordingStartedAt);
}

void AppState::startScreenCapture(const CaptureFilter& filter)
{
    if (!m_isRecording || !m_pendingMeetingId)
        return;
    // The sampler starts with an empty list: the screenshots taken so far stay with the
    // recording, and the new ones count from the same start.
    const QList<MeetingScreenshot> taken = m_screenSampler->capturedScreenshots();
    m_screenSampler->start(filter, screenshotsDirectory(*m_pendingMeetingId), m_recordingStartedAt);
    for (const MeetingScreenshot& shot : taken)
        m_screenSampler->appendCapturedScreenshot(shot);
}

void AppState::stopRecordingAndProcess()
{
    if (!m_currentRecordingURL)
        return;
    ProcessingInput input;
    input.url = *m_currentRecordingURL;
    input.meetingId = m_pendingMeetingId.value_or(QUuid::createUuid());

    // The meeting's length is the time actually recorded, pauses left out; it is read again
    // once the stop has written the last of the sound.
    const double provisionalDuration = m_audioService->recordedDuration();
    setRecording(false);
    m_meetingDetection->setIsRecording(false);
    m_meetingDetection->resetEndDetection();
    stopSilenceMonitor();
    setCurrentRecordingURL(std::nullopt);
    setPendingMeetingId(std::nullopt);
    const QList<UserNote> notes = m_pendingUserNotes;
    setPendingUserNotes({});
    const QList<MeetingScreenshot> screenshots = m_screenSampler->stop();
    const QDateTime now = QDateTime::currentDateTime();

    // The meeting is on disk from this moment, so neither a quit nor a crash during the stop or
    // the processing loses it; the next start processes it if this run does not.
    Meeting meeting(*input.meetingId);
    meeting.title = QStringLiteral("Meeting — ") + dateText(now);
    meeting.date = now.toUTC();
    meeting.duration = provisionalDuration;
    meeting.audioFileURL = input.url;
    meeting.screenshots = screenshots;
    meeting.userNotes = notes;
    meeting.needsProcessing = true;
    insertMeeting(meeting);
    saveMeeting(meeting);

    setStopsInFlight(m_stopsInFlight + 1);
    stopAndQueue(QPointer<AppState>(this), std::move(input));
}

QCoro::Task<> AppState::stopAndQueue(QPointer<AppState> self, ProcessingInput input)
{
    try {
        co_await self->m_audioService->stopRecording();
    } catch (const std::exception& e) {
        logLine(u"AppState", QStringLiteral("Stopping the recording failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(u"AppState", QStringLiteral("Stopping the recording failed"));
    }
    if (!self)
        co_return;
    const int i = self->indexOfMeeting(*input.meetingId);
    // A recording started meanwhile owns the recorder's figures; the meeting keeps the length
    // read at the stop.
    if (i >= 0 && !self->m_isRecording && !self->m_isStarting) {
        Meeting meeting = self->meetings()[i];
        const double duration = self->m_audioService->recordedDuration();
        if (duration != meeting.duration) {
            meeting.duration = duration;
            self->replaceMeeting(meeting);
            self->saveMeeting(meeting);
        }
    }
    if (i >= 0)
        self->queueProcessing(*input.meetingId);
    self->setStopsInFlight(self->m_stopsInFlight - 1);
}

void AppState::queueProcessing(const QUuid& meetingId)
{
    QPointer<AppState> self(this);
    m_processingQueue.enqueue([self, meetingId]() -> QCoro::Task<> {
        if (self)
            co_await processAudio(self, meetingId);
    });
}

void AppState::resumeUnprocessedMeetings()
{
    // Oldest first: the order in which they were recorded or imported.
    for (qsizetype i = meetings().size() - 1; i >= 0; --i) {
        Meeting meeting = meetings()[i];
        if (!meeting.needsProcessing)
            continue;
        // A quit during the mix of a system-sound recording leaves its sound in the hidden
        // working file of the same start time.
        if (meeting.audioFileURL && !QFileInfo::exists(meeting.audioFileURL->toLocalFile())) {
            const QFileInfo final(meeting.audioFileURL->toLocalFile());
            const QString stamp = final.completeBaseName().mid(int(qstrlen("meeting_")));
            const QString working =
                final.absolutePath() + u'/' + recordingfiles::systemWorkingFileName(stamp);
            if (final.fileName().startsWith(u"meeting_") && QFileInfo::exists(working)) {
                meeting.audioFileURL = QUrl::fromLocalFile(working);
                replaceMeeting(meeting);
                saveMeeting(meeting);
            }
        }
        log(QStringLiteral("Processing '") + meeting.title + QStringLiteral("' again: it was not finished"));
        queueProcessing(meeting.id);
    }
}

QCoro::Task<> AppState::processAudio(QPointer<AppState> self, QUuid meetingId)
{
    const int start = self->indexOfMeeting(meetingId);
    // Deleted while it waited in the queue.
    if (start < 0)
        co_return;
    const CountedJob counted(self);
    const Meeting stored = self->meetings()[start];
    const QUrl url = stored.audioFileURL.value_or(QUrl());

    self->setProcessingStatus(QStringLiteral("Transcribing audio…"));
    QList<TranscriptSegment> segments = co_await self->m_transcriptionService->transcribe(url);
    if (!self)
        co_return;

    self->setProcessingStatus(QStringLiteral("Identifying speakers…"));
    const SpeakerLabelling labelled = self->m_speakerService->identifySpeakers(segments);
    Meeting result(meetingId);
    result.title = stored.title;
    result.transcriptSegments = labelled.segments;
    result.speakers = labelled.speakers;
    co_await sleepMs(self->m_env.speakerPauseMs);
    if (!self)
        co_return;

    const QString transcript = result.fullTranscript();
    bool notesFailed = false;
    if (!transcript.trimmed().isEmpty()) {
        self->setProcessingStatus(QStringLiteral("Generating notes…"));
        const auto notes = co_await self->m_summarizationService->summarize(transcript);
        if (!self)
            co_return;
        if (notes) {
            result.title = notes->title;
            result.summary = notes->notes;
            result.briefSummary = notes->briefSummary;
        } else {
            notesFailed = true;
        }
    }

    // The list entry is looked up again: it may have been deleted or changed meanwhile.
    const int i = self->indexOfMeeting(meetingId);
    if (i < 0)
        co_return;
    Meeting meeting = self->meetings()[i];
    meeting.title = result.title;
    meeting.transcriptSegments = result.transcriptSegments;
    meeting.speakers = result.speakers;
    meeting.summary = result.summary;
    meeting.briefSummary = result.briefSummary;
    meeting.needsProcessing = false;
    self->replaceMeeting(meeting);
    self->saveMeeting(meeting);
    self->m_ragService->indexMeeting(meeting);
    // Notes that failed are not announced as ready; the meeting keeps its transcript.
    if (!notesFailed)
        self->sendNotesReadyNotification(meeting.title);
    Q_EMIT self->meetingProcessed(uuidText(meeting.id));
}

AppState::CountedJob::CountedJob(AppState* state) : m_state(state)
{
    if (m_state)
        m_state->beginJob();
}

AppState::CountedJob::~CountedJob()
{
    if (m_state)
        m_state->releaseJob();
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
    // The copy is named by the meeting's own id, so the meeting can tell its copy from others.
    const QUuid meetingId = QUuid::createUuid();
    QDir().mkpath(m_env.documentsDirectory);
    const QString copy = m_env.documentsDirectory + u'/' + uuidText(meetingId) + u'_' + name;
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
    const QDateTime now = QDateTime::currentDateTime();
    Meeting meeting(meetingId);
    meeting.title = QFileInfo(name).completeBaseName();
    if (meeting.title.isEmpty())
        meeting.title = QStringLiteral("Imported — ") + dateText(now);
    meeting.date = now.toUTC();
    meeting.duration = std::isfinite(seconds) ? seconds : 0.0;
    meeting.audioFileURL = QUrl::fromLocalFile(copy);
    meeting.needsProcessing = true;
    self->insertMeeting(meeting);
    self->saveMeeting(meeting);
    self->queueProcessing(meetingId);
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

    // Counted as a stop until the interrupted meeting is on disk, so a quit waits for it.
    setStopsInFlight(m_stopsInFlight + 1);
    std::optional<QUrl> audio;
    try {
        audio = co_await m_audioService->stopRecordingQuick();
    } catch (...) {
        log(QStringLiteral("emergencyStop: stopping the recording failed"));
    }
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
    setStopsInFlight(m_stopsInFlight - 1);
}

QCoro::Task<> AppState::prepareForQuit()
{
    QPointer<AppState> self(this);
    // A start under way ends in a recording (saved below) or in a failure.
    while (self && self->m_isStarting)
        co_await qCoro(self.data(), &AppState::quitWorkChanged);
    if (self && self->m_isRecording)
        co_await self->emergencyStop();
    // A stop under way finishes its file; the processing it queues resumes at the next start.
    while (self && self->m_stopsInFlight > 0)
        co_await qCoro(self.data(), &AppState::quitWorkChanged);
}

void AppState::setStarting(bool starting)
{
    if (m_isStarting == starting)
        return;
    m_isStarting = starting;
    Q_EMIT quitWorkChanged();
}

void AppState::setStopsInFlight(int count)
{
    if (m_stopsInFlight == count)
        return;
    m_stopsInFlight = count;
    Q_EMIT quitWorkChanged();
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
    const CountedJob counted(this);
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
}

QCoro::Task<> AppState::generateVisualWalk(QUuid meetingId)
{
    const int i = indexOfMeeting(meetingId);
    if (i < 0 || meetings()[i].screenshots.isEmpty())
        co_return;
    QPointer<AppState> self(this);
    const Meeting copy = meetings()[i];
    const CountedJob counted(this);
    const QString screenshotsFolder = m_store.screenshotsDirectory(copy.id);
    QCoro::Task<std::optional<QString>> building = m_visualWalkService->generate(copy, screenshotsFolder);
    const std::optional<QString> document = co_await building;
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
}

void AppState::deleteMeeting(Meeting meeting)
{
    // `meeting` is a copy: a reference into the list would dangle once the list is replaced.
    QSet<QString> audioOfOthers;
    for (const Meeting& m : meetings()) {
        if (m.id != meeting.id && m.audioFileURL && m.audioFileURL->isLocalFile())
            audioOfOthers.insert(m.audioFileURL->toLocalFile());
    }
    if (m_meetingModel->remove(meeting.id))
        Q_EMIT meetingsChanged();
    if (m_selectedMeetingId == meeting.id)
        setSelectedMeetingId(std::nullopt);
    m_store.deleteMeetingFiles(meeting, audioOfOthers);
    m_ragService->deleteMeeting(meeting.id);
}

void AppState::deleteMeetingById(const QString& meetingId)
{
    const auto id = parseUuidText(meetingId);
    const int i = id ? indexOfMeeting(*id) : -1;
    if (i >= 0)
        deleteMeeting(meetings()[i]);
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
