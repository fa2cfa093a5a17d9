// The application state's recording control: start, stop, snapshots, and the stops at quit.
#include "AppEnvironment.h"
#include "AppState.h"
#include "AudioRecordingService.h"
#include "FirstCall.h"
#include "Log.h"
#include "MeetingDetectionService.h"
#include "PortalScreenCast.h"
#include "RecordIds.h"
#include "RecordingClock.h"
#include "RecordingFiles.h"
#include "ScreenCapture.h"
#include "ScreenSamplerService.h"
#include "SettingsStore.h"
#include "SnapshotFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <chrono>
#include <functional>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <qcorotimer.h>

namespace corvinta {

namespace {

void log(const QString& text)
{
    logLine(u"AppState", text);
}

// Seconds since 1 January 2001 00:00 UTC, the reference date of snapshot names.
qint64 secondsSinceReferenceDate(const QDateTime& now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.secsTo(now);
}

} // namespace

// --- snapshots -----------------------------------------------------------------------------

// A snapshot asked for during a recording always ends up with that recording: listed while it
// runs, collected by its stop afterwards (the stop waits for it), or removed when the recording
// left no meeting. No picture is left on disk that no meeting lists.
void AppState::captureSnapshot()
{
    if (!m_isRecording || !m_pendingMeetingId || !m_recordingClock)
        return;
    const QUuid meetingId = *m_pendingMeetingId;
    ++m_snapshotsInFlight[meetingId];
    // While paused the picture is still taken, as asked, and stamped at the paused position.
    takeSnapshot(QPointer<AppState>(this), screenshotsDirectory(meetingId), meetingId,
                 m_screenSampler->isCapturing(), m_recordingClock->seconds());
}

QCoro::Task<> AppState::takeSnapshot(QPointer<AppState> self, QString folder, QUuid meetingId,
                                     bool withSampler, double timestamp)
{
    // Tasks are named before they are awaited (CONTRIBUTING.md, "Coroutines").
    std::optional<MeetingScreenshot> unlisted;
    if (withSampler) {
        QCoro::Task<std::optional<ScreenSamplerService::Snapshot>> taking =
            self->m_screenSampler->captureNow(folder);
        const std::optional<ScreenSamplerService::Snapshot> snapshot = co_await std::move(taking);
        if (snapshot && !snapshot->listed)
            unlisted = snapshot->screenshot;
    } else if (self->m_env->screenCast) {
        QCoro::Task<std::optional<MeetingScreenshot>> taking =
            capturePortalFullScreen(self, folder, timestamp);
        unlisted = co_await std::move(taking);
    } else {
        QCoro::Task<std::optional<MeetingScreenshot>> taking =
            captureFullScreen(self->m_env->screenCapture, folder, timestamp);
        unlisted = co_await std::move(taking);
    }
    if (!self) {
        if (unlisted)
            QFile::remove(unlisted->imageFileURL.toLocalFile());
        co_return;
    }
    self->finishSnapshot(meetingId, unlisted);
}

namespace {

QString snapshotStem()
{
    return QStringLiteral("snap_") +
           QString::number(secondsSinceReferenceDate(QDateTime::currentDateTimeUtc()));
}

std::optional<MeetingScreenshot> snapshotSaved(const QString& folder, const QString& name, double timestamp)
{
    if (name.isEmpty()) {
        log(QStringLiteral("Snapshot could not be saved in ") + folder);
        return std::nullopt;
    }
    log(QStringLiteral("Snap saved → ") + name);
    MeetingScreenshot shot;
    shot.timestamp = timestamp;
    shot.imageFileURL = QUrl::fromLocalFile(folder + u'/' + name);
    return shot;
}

// Finishes with the stream's first frame, or none once it ended or `timeout` passed first.
QCoro::Task<std::optional<QImage>> firstFrame(std::shared_ptr<PortalStream> stream,
                                              std::chrono::milliseconds timeout)
{
    if (stream->frames()->frameCount() == 0 && !stream->hasEnded()) {
        const FirstCall call;
        QObject context;
        QObject::connect(stream->frames(), &PipeWireFrameStream::frameReceived, &context, call.finish());
        QObject::connect(stream->frames(), &PipeWireFrameStream::ended, &context, call.finish());
        QTimer::singleShot(timeout, &context, call.finish());
        QFuture<void> arrived = call.future();
        co_await arrived;
    }
    co_return stream->frames()->latestFrame();
}

} // namespace

QCoro::Task<std::optional<MeetingScreenshot>>
AppState::captureFullScreen(std::shared_ptr<ScreenCapture> capture, QString folder, double timestamp)
{
    if (!capture)
        co_return std::nullopt;
    const QString stem = snapshotStem();
    // Named before it is awaited (CONTRIBUTING.md, "Coroutines").
    QFuture<QString> capturing = QtConcurrent::run([capture, folder, stem]() -> QString {
        const std::optional<DisplayInfo> display = capture->primaryDisplay();
        if (!display)
            return {};
        const std::optional<QImage> image =
            capture->capture(CaptureFilter::forDisplay(*display), display->geometry.size());
        if (!image)
            return {};
        return writeSnapshotFile(*image, folder, stem);
    });
    const QString name = co_await capturing;
    co_return snapshotSaved(folder, name, timestamp);
}

QCoro::Task<std::optional<MeetingScreenshot>>
AppState::capturePortalFullScreen(QPointer<AppState> self, QString folder, double timestamp)
{
    if (!self || !self->m_env->screenCast)
        co_return std::nullopt;
    const std::chrono::milliseconds timeout = self->m_env->portalFirstFrameTimeout;
    QCoro::Task<PortalScreenCast::Opened> opening = self->m_env->screenCast->open(PortalSource::Monitor);
    const PortalScreenCast::Opened opened = co_await std::move(opening);
    if (!opened.stream) {
        log(QStringLiteral("Snapshot not taken: ") +
            (opened.cancelled ? QStringLiteral("the screen chooser was cancelled") : opened.error));
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QImage>> waiting = firstFrame(opened.stream, timeout);
    const std::optional<QImage> image = co_await std::move(waiting);
    opened.stream->close();
    if (!image) {
        log(QStringLiteral("Snapshot not taken: the screen stream sent no picture"));
        co_return std::nullopt;
    }
    const QString stem = snapshotStem();
    QFuture<QString> writing = QtConcurrent::run(writeSnapshotFile, *image, folder, stem);
    const QString name = co_await writing;
    co_return snapshotSaved(folder, name, timestamp);
}

void AppState::finishSnapshot(const QUuid& meetingId, const std::optional<MeetingScreenshot>& unlisted)
{
    if (unlisted) {
        // The sampler lists the snapshots it takes while it runs; this one came from the
        // full-screen path, from a sampling restarted meanwhile, or after the stop.
        if (m_isRecording && m_pendingMeetingId == meetingId)
            m_screenSampler->appendCapturedScreenshot(*unlisted);
        else
            m_lateSnapshots[meetingId].append(*unlisted);
    }
    auto count = m_snapshotsInFlight.find(meetingId);
    if (count != m_snapshotsInFlight.end() && --*count <= 0)
        m_snapshotsInFlight.erase(count);
    Q_EMIT snapshotFinished();
}

namespace {

// Returns once `state` emits `signal`, or is gone; any number of emissions end one wait.
template <typename Signal> QCoro::Task<> nextEmission(QPointer<AppState> state, Signal signal)
{
    if (!state)
        co_return;
    const FirstCall call;
    QObject context;
    QObject::connect(state.data(), signal, &context, call.finish());
    QObject::connect(state.data(), &QObject::destroyed, &context, call.finish());
    QFuture<void> emitted = call.future();
    co_await emitted;
}

QCoro::Task<> quitWorkChange(QPointer<AppState> state)
{
    return nextEmission(std::move(state), &AppState::quitWorkChanged);
}

} // namespace

QCoro::Task<QList<MeetingScreenshot>> AppState::collectLateSnapshots(QPointer<AppState> self, QUuid meetingId)
{
    while (self && self->m_snapshotsInFlight.contains(meetingId)) {
        QCoro::Task<> finished = nextEmission(self, &AppState::snapshotFinished);
        co_await std::move(finished);
    }
    if (!self)
        co_return QList<MeetingScreenshot>();
    co_return self->m_lateSnapshots.take(meetingId);
}

namespace {

// Adds late screenshots to a meeting's list, in the order of their timestamps.
void addScreenshots(QList<MeetingScreenshot>& list, const QList<MeetingScreenshot>& late)
{
    for (const MeetingScreenshot& shot : late) {
        const auto later = std::find_if(list.cbegin(), list.cend(), [&](const MeetingScreenshot& listed) {
            return listed.timestamp > shot.timestamp;
        });
        list.insert(later, shot);
    }
}

// The pictures of a recording that left no meeting.
void removeScreenshotFiles(const QList<MeetingScreenshot>& shots)
{
    for (const MeetingScreenshot& shot : shots)
        QFile::remove(shot.imageFileURL.toLocalFile());
}

} // namespace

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
        // Named outside the try block (CONTRIBUTING.md, "Coroutines").
        QCoro::Task<> starting = self->startRecording();
        try {
            co_await std::move(starting);
        } catch (const std::exception&) {
            // The message is in recordingErrorMessage already.
        }
    }(QPointer<AppState>(this));
}

QCoro::Task<> AppState::startRecording(std::optional<CaptureFilter> screenFilter)
{
    // A second start while one runs or is starting is ignored.
    if (m_isRecording || m_isStarting) {
        log(QStringLiteral("Start ignored: a recording is running or starting"));
        co_return;
    }
    // Once a quit is decided no recording begins: the quit would end it with no meeting.
    if (m_quitDecided) {
        setRecordingErrorMessage(kQuittingMessage);
        log(QStringLiteral("Start refused: the application is quitting"));
        co_return;
    }
    setStarting(true);
    QPointer<AppState> self(this);
    const QUuid meetingId = QUuid::createUuid();
    setPendingMeetingId(meetingId);
    setPendingUserNotes({});
    std::exception_ptr failure;
    QUrl url;
    // The screenshots count from where the sound file begins, its first captured frame, which
    // comes a while after the call; they pause with the recorder (see the constructor).
    const auto called = std::chrono::steady_clock::now();
    QCoro::Task<QUrl> starting = m_audioService->startRecording();
    m_recordingClock = std::make_shared<RecordingClock>(called, &std::chrono::steady_clock::now,
                                                        m_audioService->soundOrigin());
    try {
        url = co_await std::move(starting);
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
            log(QStringLiteral("The recording did not start: ") + QString::fromUtf8(e.what()));
            setRecordingErrorMessage(QString::fromUtf8(e.what()));
        }
        std::rethrow_exception(failure);
    }
    setCurrentRecordingURL(url);
    setRecording(true);
    m_meetingDetection->setIsRecording(true);
    startSilenceMonitor();
    if (screenFilter)
        beginSampling(self, *screenFilter, meetingId, false);
}

void AppState::startScreenCapture(const CaptureFilter& filter)
{
    if (!m_isRecording || !m_pendingMeetingId)
        return;
    beginSampling(QPointer<AppState>(this), filter, *m_pendingMeetingId, true);
}

QCoro::Task<> AppState::beginSampling(QPointer<AppState> self, CaptureFilter filter, QUuid meetingId,
                                      bool keepTaken)
{
    if (!self)
        co_return;
    if (filter.kind == CaptureFilter::Kind::Portal && !filter.portalStream) {
        if (!self->m_env->screenCast) {
            log(QStringLiteral("Screen capture not started: no desktop portal"));
            co_return;
        }
        // The desktop's chooser may be up for a while; the recording runs meanwhile.
        QCoro::Task<PortalScreenCast::Opened> opening = self->m_env->screenCast->open(filter.portalSource);
        PortalScreenCast::Opened opened = co_await std::move(opening);
        if (!opened.stream) {
            log(QStringLiteral("Screen capture not started: ") +
                (opened.cancelled ? QStringLiteral("the screen chooser was cancelled") : opened.error));
            co_return;
        }
        // The recording it was asked for has ended meanwhile: nothing to sample for.
        if (!self || !self->m_isRecording || self->m_pendingMeetingId != meetingId) {
            opened.stream->close();
            co_return;
        }
        filter.portalStream = std::move(opened.stream);
    }
    // The sampler starts with an empty list: the screenshots taken so far stay with the
    // recording, and the new ones go by the same clock.
    const QList<MeetingScreenshot> taken =
        keepTaken ? self->m_screenSampler->capturedScreenshots() : QList<MeetingScreenshot>();
    self->m_screenSampler->start(filter, self->screenshotsDirectory(meetingId), self->m_recordingClock);
    for (const MeetingScreenshot& shot : taken)
        self->m_screenSampler->appendCapturedScreenshot(shot);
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
    // Stands at the end from here on, for the snapshots still being taken.
    if (m_recordingClock)
        m_recordingClock->setPaused(true);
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
    std::optional<AudioRecordingService::StoppedFiles> files;
    // Named outside the try block (CONTRIBUTING.md, "Coroutines").
    QCoro::Task<std::optional<AudioRecordingService::StoppedFiles>> stopping =
        self->m_audioService->stopRecording();
    try {
        files = co_await std::move(stopping);
    } catch (const std::exception& e) {
        logLine(u"AppState", QStringLiteral("Stopping the recording failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(u"AppState", QStringLiteral("Stopping the recording failed"));
    }
    if (!self)
        co_return;
    // The snapshots still being taken at the stop belong to this meeting; the processing (and
    // its visual walk) starts once they are in.
    QCoro::Task<QList<MeetingScreenshot>> collecting = collectLateSnapshots(self, *input.meetingId);
    const QList<MeetingScreenshot> late = co_await std::move(collecting);
    if (!self)
        co_return;
    const int i = self->indexOfMeeting(*input.meetingId);
    if (i < 0) {
        // Deleted while the stop wrote its files: what the stop left goes too, or the next start
        // would bring the recording back as an interrupted meeting.
        Meeting gone(*input.meetingId);
        gone.audioFileURL = files ? files->audio : input.url;
        if (files)
            gone.microphoneAudioFileURL = files->microphone;
        self->m_store.deleteMeetingFiles(gone, self->audioOfMeetingsOtherThan(gone.id));
        removeScreenshotFiles(late);
        log(QStringLiteral("The recording of a meeting deleted during its stop is removed"));
        self->setStopsInFlight(self->m_stopsInFlight - 1);
        co_return;
    }
    Meeting meeting = self->meetings()[i];
    bool changed = false;
    // A recording started meanwhile owns the recorder's figures; the meeting keeps the length
    // read at the stop.
    if (!self->m_isRecording && !self->m_isStarting) {
        const double duration = self->m_audioService->recordedDuration();
        if (duration != meeting.duration) {
            meeting.duration = duration;
            changed = true;
        }
    }
    if (!late.isEmpty()) {
        addScreenshots(meeting.screenshots, late);
        changed = true;
    }
    if (files && !files->audio.isEmpty() && files->audio != meeting.audioFileURL) {
        meeting.audioFileURL = files->audio;
        changed = true;
    }
    // The mix failed with both tracks on disk: the meeting keeps the microphone's track apart,
    // and the next start mixes it in and then processes the meeting (processed now, it would be
    // transcribed without the user's voice).
    const bool keptApart = files && files->microphone;
    if (keptApart) {
        meeting.microphoneAudioFileURL = files->microphone;
        meeting.microphoneStartSeconds = files->microphoneStartSeconds;
        changed = true;
    }
    if (changed) {
        self->replaceMeeting(meeting);
        self->saveMeeting(meeting);
    }
    if (keptApart)
        log(QStringLiteral("The mix of '") + meeting.title +
            QStringLiteral(
                "' failed: its microphone track is mixed in, and the meeting processed, at the next start"));
    else
        self->queueProcessing(*input.meetingId);
    self->setStopsInFlight(self->m_stopsInFlight - 1);
}

AppState::InterruptedRecording AppState::takeInterruptedRecording()
{
    InterruptedRecording recording;
    recording.provisionalDuration = m_audioService->recordedDuration();
    recording.id = m_pendingMeetingId;
    recording.notes = m_pendingUserNotes;
    recording.screenshots = m_screenSampler->stop();

    setRecording(false);
    // Stands at the end from here on, for the snapshots still being taken.
    if (m_recordingClock)
        m_recordingClock->setPaused(true);
    m_meetingDetection->setIsRecording(false);
    m_meetingDetection->resetEndDetection();
    setCurrentRecordingURL(std::nullopt);
    setPendingMeetingId(std::nullopt);
    setPendingUserNotes({});
    stopSilenceMonitor();
    return recording;
}

void AppState::saveInterruptedMeeting(const InterruptedRecording& recording,
                                      const std::optional<StoppedRecordingFiles>& files, double duration)
{
    const std::optional<QUrl> audio = files ? std::optional<QUrl>(files->audio) : std::nullopt;
    if (!audio || !QFile::exists(audio->toLocalFile())) {
        log(QStringLiteral("emergencyStop: no audio file found — nothing saved"));
        removeScreenshotFiles(recording.screenshots);
        return;
    }
    Meeting meeting(recording.id.value_or(QUuid::createUuid()));
    meeting.title = QStringLiteral("Recording ") + dateText(QDateTime::currentDateTime()) +
                    QStringLiteral(" (interrupted)");
    meeting.date = QDateTime::currentDateTimeUtc();
    meeting.duration = duration;
    meeting.audioFileURL = *audio;
    meeting.screenshots = recording.screenshots;
    meeting.userNotes = recording.notes;
    // The microphone's own file stays with the meeting; the next start mixes it in.
    if (files->microphone) {
        meeting.microphoneAudioFileURL = files->microphone;
        meeting.microphoneStartSeconds = files->microphoneStartSeconds;
    }
    insertMeeting(meeting);
    saveMeeting(meeting);
    log(QStringLiteral("emergencyStop: saved partial meeting '") + meeting.title + QStringLiteral("' → ") +
        QFileInfo(audio->toLocalFile()).fileName());
}

QCoro::Task<> AppState::emergencyStop()
{
    if (!m_isRecording)
        co_return;
    QPointer<AppState> self(this);
    InterruptedRecording recording = takeInterruptedRecording();

    // Counted as a stop until the interrupted meeting is on disk, so a quit waits for it.
    ++m_emergencyStopsInFlight;
    setStopsInFlight(m_stopsInFlight + 1);
    std::optional<AudioRecordingService::StoppedFiles> files;
    // Named outside the try block (CONTRIBUTING.md, "Coroutines").
    QCoro::Task<std::optional<AudioRecordingService::StoppedFiles>> stopping =
        m_audioService->stopRecordingQuick();
    try {
        files = co_await std::move(stopping);
    } catch (...) {
        log(QStringLiteral("emergencyStop: stopping the recording failed"));
    }
    if (!self)
        co_return;
    if (recording.id) {
        QCoro::Task<QList<MeetingScreenshot>> collecting = collectLateSnapshots(self, *recording.id);
        const QList<MeetingScreenshot> late = co_await std::move(collecting);
        if (!self)
            co_return;
        addScreenshots(recording.screenshots, late);
    }
    // The length of the files, now that the stop has written the last of the sound (unless a
    // recording begun meanwhile owns the recorder's figures).
    const double duration = files && !m_isRecording && !m_isStarting ? m_audioService->recordedDuration()
                                                                     : recording.provisionalDuration;
    saveInterruptedMeeting(recording, files, duration);
    --m_emergencyStopsInFlight;
    setStopsInFlight(m_stopsInFlight - 1);
}

void AppState::endNow()
{
    log(QStringLiteral("Ending now: engine jobs stop, the recording's files are closed"));
    m_quitDecided = true;
    stopEngineJobs();
    if (m_isRecording) {
        const InterruptedRecording recording = takeInterruptedRecording();
        const std::optional<AudioRecordingService::StoppedFiles> files = m_audioService->stopRecordingNow();
        saveInterruptedMeeting(recording, files,
                               files ? m_audioService->recordedDuration() : recording.provisionalDuration);
    }
    leaveUnfinishedWork();
    waitForEngineJobs();
}

QCoro::Task<> AppState::prepareForQuit()
{
    m_quitDecided = true;
    QPointer<AppState> self(this);
    // A start under way ends in a recording (saved below) or in a failure.
    // Awaitables are named (CONTRIBUTING.md, "Coroutines").
    while (self && self->m_isStarting) {
        QCoro::Task<> changed = quitWorkChange(self);
        co_await std::move(changed);
    }
    if (self && self->m_isRecording) {
        QCoro::Task<> stopping = self->emergencyStop();
        co_await std::move(stopping);
    }
    // A stop under way finishes its file, an import its copy; the processing they queue
    // resumes at the next start.
    while (self && (self->m_stopsInFlight > 0 || self->m_importsCopying > 0)) {
        QCoro::Task<> changed = quitWorkChange(self);
        co_await std::move(changed);
    }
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

} // namespace corvinta
