// The application state's recording control: start, stop, snapshots, and the stops at quit.
#include "AppState.h"

#include "AudioRecordingService.h"
#include "Log.h"
#include "RecordIds.h"
#include "RecordingFiles.h"
#include "ScreenCapture.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QtConcurrent>
#include <qcorofuture.h>
#include <qcorosignal.h>
#include <qcorotimer.h>

namespace corvinta {

namespace {

void log(const QString& text) { logLine(u"AppState", text); }

// Seconds since 1 January 2001 00:00 UTC, the reference date of snapshot names.
qint64 secondsSinceReferenceDate(const QDateTime& now)
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.secsTo(now);
}

} // namespace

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
    // The recorder's clock starts with the call, before its sources have: the screenshots count
    // from the same moment as the recording's duration and its snapshots.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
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
    m_recordingStartedAt = startedAt;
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
    std::optional<AudioRecordingService::StoppedFiles> files;
    try {
        files = co_await self->m_audioService->stopRecording();
    } catch (const std::exception& e) {
        logLine(u"AppState", QStringLiteral("Stopping the recording failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(u"AppState", QStringLiteral("Stopping the recording failed"));
    }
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
            QStringLiteral("' failed: its microphone track is mixed in, and the meeting processed, at the next start"));
    else
        self->queueProcessing(*input.meetingId);
    self->setStopsInFlight(self->m_stopsInFlight - 1);
}

QCoro::Task<> AppState::emergencyStop()
{
    if (!m_isRecording)
        co_return;
    QPointer<AppState> self(this);
    const double provisionalDuration = m_audioService->recordedDuration();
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
    ++m_emergencyStopsInFlight;
    setStopsInFlight(m_stopsInFlight + 1);
    std::optional<AudioRecordingService::StoppedFiles> files;
    try {
        files = co_await m_audioService->stopRecordingQuick();
    } catch (...) {
        log(QStringLiteral("emergencyStop: stopping the recording failed"));
    }
    if (!self)
        co_return;
    const std::optional<QUrl> audio = files ? std::optional<QUrl>(files->audio) : std::nullopt;
    // The length of the files, now that the stop has written the last of the sound (unless a
    // recording begun meanwhile owns the recorder's figures).
    const double duration =
        files && !m_isRecording && !m_isStarting ? m_audioService->recordedDuration() : provisionalDuration;
    if (audio && QFile::exists(audio->toLocalFile())) {
        Meeting meeting(id.value_or(QUuid::createUuid()));
        meeting.title = QStringLiteral("Recording ") + dateText(QDateTime::currentDateTime()) +
                        QStringLiteral(" (interrupted)");
        meeting.date = QDateTime::currentDateTimeUtc();
        meeting.duration = duration;
        meeting.audioFileURL = *audio;
        meeting.screenshots = screenshots;
        meeting.userNotes = notes;
        // The microphone's own file stays with the meeting; the next start mixes it in.
        if (files->microphone) {
            meeting.microphoneAudioFileURL = files->microphone;
            meeting.microphoneStartSeconds = files->microphoneStartSeconds;
        }
        insertMeeting(meeting);
        saveMeeting(meeting);
        log(QStringLiteral("emergencyStop: saved partial meeting '") + meeting.title + QStringLiteral("' → ") +
            QFileInfo(audio->toLocalFile()).fileName());
    } else {
        log(QStringLiteral("emergencyStop: no audio file found — nothing saved"));
    }
    --m_emergencyStopsInFlight;
    setStopsInFlight(m_stopsInFlight - 1);
}

namespace {

// Returns once `state` emits quitWorkChanged(), or is gone. qCoro() on the signal would queue one
// call per emission into its awaiter, and a second emission before the first call arrives would
// call an awaiter that the first one's resumption had already destroyed; here any number of
// emissions end one wait.
QCoro::Task<> quitWorkChange(QPointer<AppState> state)
{
    if (!state)
        co_return;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const auto finish = [promise] {
        if (!promise->future().isFinished())
            promise->finish();
    };
    QObject context;
    QObject::connect(state.data(), &AppState::quitWorkChanged, &context, finish);
    QObject::connect(state.data(), &QObject::destroyed, &context, finish);
    QFuture<void> changed = promise->future();
    co_await changed;
}

} // namespace

QCoro::Task<> AppState::prepareForQuit()
{
    m_quitDecided = true;
    QPointer<AppState> self(this);
    // A start under way ends in a recording (saved below) or in a failure.
    while (self && self->m_isStarting) {
        QCoro::Task<> changed = quitWorkChange(self);
        co_await std::move(changed);
    }
    if (self && self->m_isRecording)
        co_await self->emergencyStop();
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
