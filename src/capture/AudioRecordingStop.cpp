// The stops of a recording: the full stop (the capture's end, the keep-alive, the mix) and the
// quick stop for a quit, and the mixes of the working files, at the stop or at a later start.
// Thread rules: AudioRecordingMix.h.
#include "AudioMixdown.h"
#include "AudioRecordingMix.h"
#include "AudioRecordingService.h"
#include "AudioRecordingSession.h"
#include "AudioRecordingWorkers.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFile>

namespace corvinta {

// The session's constants and the recorder's log helper.
using namespace recordingsession;

// Runs on whatever thread the caller picks and never deletes a working file itself: the result
// tells the caller whether that is allowed. True needs both a completed export and every track
// used to its end, so a mix that wrote its output but read only part of a track still returns
// false.
bool recordingmix::mixWorkingFiles(const QString& sys, double sysStartSeconds, const QString& mic,
                                   double micStartSeconds, const QString& output, const QString& fallback,
                                   const std::atomic<bool>* cancel)
{
    const bool haveSys = QFile::exists(sys);
    // An empty microphone path means the session had no microphone track. A file can also be
    // missing because its writer is created only with the first kept frame.
    const bool haveMic = !mic.isEmpty() && QFile::exists(mic);
    QList<MixdownTrack> tracks;
    if (haveSys)
        tracks.append({sys, sysStartSeconds});
    if (haveMic)
        tracks.append({mic, micStartSeconds});
    // Only the log depends on this choice; the mix itself takes whatever tracks were found.
    if (haveSys && haveMic)
        log(QStringLiteral("Mixing system audio + microphone"));
    else if (haveSys)
        log(QStringLiteral("No mic track — exporting system audio only"));
    else if (haveMic)
        log(QStringLiteral("No system audio track — exporting microphone only"));

    MixdownOptions options;
    // May be null, which makes the mix impossible to cancel; the check after the mix allows for
    // that.
    options.cancel = cancel;
    const MixdownResult result = mixdownToM4a(tracks, output, options);
    // A working file goes only when the mix used all of it.
    const bool completed = result.outcome == MixdownResult::Outcome::Completed &&
                           std::all_of(result.tracks.cbegin(), result.tracks.cend(),
                                       [](const MixdownResult::TrackUse& t) { return t.usedUp; });
    // The order matters: a raised cancel flag is tested before the export's outcome, so a mix
    // ended on purpose is logged as postponed and not as a failed export.
    if (completed)
        log(QStringLiteral("✅ Mixed audio → ") + fileNameOf(output));
    else if (cancel && cancel->load())
        log(QStringLiteral("Mix stopped: it is left for the next start") + fallback);
    else if (result.outcome == MixdownResult::Outcome::ExportFailed)
        log(QStringLiteral("❌ Export failed: ") +
            (result.error.isEmpty() ? QStringLiteral("unknown") : result.error));
    else
        log(QStringLiteral("Mix prep failed: ") + result.error + fallback);
    // The result may list fewer tracks than were passed in, for instance when the mix ended early,
    // so the loop stops at the shorter of the two lists.
    if (!completed)
        for (int i = 0; i < tracks.size() && i < result.tracks.size(); ++i)
            log(QStringLiteral("Mix used ") + QString::number(result.tracks[i].secondsConsumed, 'f', 2) +
                QStringLiteral(" s of ") + fileNameOf(tracks[i].path) +
                (result.tracks[i].usedUp ? QString() : QStringLiteral(" (not all of it: the file is kept)")));
    return completed;
}

// Main thread; shared by the three stops, which call it even when there was no session, so the
// clock and the flags are reset in either case.
void AudioRecordingService::endSessionState()
{
    m_clock.stop();
    // The clock's last tick may lie up to an interval (more on a busy machine) before the stop:
    // the duration a stopped recording shows is the exact one.
    if (m_startTime && !m_isPaused)
        setRecordingDuration(std::chrono::duration<double>(Clock::now() - *m_startTime).count());
    // Cleared only after the exact duration has been worked out from it.
    m_startTime.reset();
    setIsRecording(false);
    // The pause signal is sent only when the recording really was paused, so listeners see no
    // change that did not happen.
    if (m_isPaused) {
        m_isPaused = false;
        Q_EMIT isPausedChanged();
    }
}

// The full stop: it takes the session, ends the capture on a worker, starts the keep-alive if
// nothing else is recording, mixes on a worker and returns the settled files. It returns nothing
// when there was no session or when the service went away during a wait.
QCoro::Task<std::optional<AudioRecordingService::StoppedFiles>> AudioRecordingService::stopRecording()
{
    // A loop and not a single wait, because another start may be under way by the time this
    // coroutine resumes.
    while (m_starting)
        co_await qCoro(this, &AudioRecordingService::startFinished);
    // Taken before any work is handed to a worker, so the time the stop itself needs does not
    // lengthen the recording.
    const auto stopTime = Clock::now();
    // Moving the session out makes a second stop find none and return at once, and it lets a new
    // recording begin while this one is still being mixed.
    std::shared_ptr<Session> session = std::move(m_session);
    if (session) {
        session->shouldCapture = false;
        // From here keptRanges() cuts every buffer at this moment, and finishCapture() knows how
        // far the streams must deliver.
        session->stopAtNs = toNanoseconds(stopTime);
    }
    endSessionState();
    if (!session)
        co_return std::nullopt;
    // Lets the coroutine notice after each wait that the service is gone; no member may be touched
    // before that check.
    const std::weak_ptr<int> alive = m_alive;
    // Keeps hasOpenRecordingFiles() true although m_session is already empty, until
    // finishCapture() sets captureFinished.
    m_stopsInFlight.append(session);

    QFuture<void> finishing = runOffThread([this, session] { finishCapture(session); });
    co_await finishing;
    if (alive.expired())
        co_return std::nullopt;
    // The frame counts are final only now, after the queues are drained.
    setRecordedDuration(recordedSeconds(*session));
    log(QStringLiteral("Mic capture finalized"));
    Q_EMIT recordingFilesClosed();
    // Slots connected directly run inside the emit and may end the service, so the check is
    // repeated here without a wait in between.
    if (alive.expired())
        co_return std::nullopt;
    // Skipped when a new recording has begun or is starting during the wait, and when the mixes
    // are being left for a later start.
    if (!m_isRecording && !m_starting && !m_mixesLeftForLater) {
        requestKeepAlive(m_timings.keepAliveAfterStop);
        QCoro::Task<void> settled = keepAliveSettled();
        co_await std::move(settled);
        if (alive.expired())
            co_return std::nullopt;
    }

    // A microphone-only recording is written straight to finalPath, so there is nothing to mix.
    if (session->mode == CaptureMode::systemAudio) {
        QFuture<void> mixing = runOffThread([this, session] { mixAudio(session); });
        co_await mixing;
        if (alive.expired())
            co_return std::nullopt;
    }
    // The session counts as in flight until its mix is over, not just until its files are closed.
    m_stopsInFlight.removeOne(session);
    // Settled: the meeting that names these files is on disk.
    session->releaseHolds();
    StoppedFiles files;
    if (session->mode == CaptureMode::microphone) {
        files.audio = QUrl::fromLocalFile(session->finalPath);
        co_return files;
    }
    files.audio = QUrl::fromLocalFile(session->settledFiles.audio);
    // A separate microphone file remains when the mix did not replace the working files. Its
    // offset is signed: if the system sound began at 10.0 s and the microphone at 10.4 s, the
    // starts are 0 and 0.4 and the offset is +0.4; the other way round it is -0.4.
    if (!session->settledFiles.microphone.isEmpty()) {
        const Session::TrackStarts starts = session->mixStarts();
        files.microphone = QUrl::fromLocalFile(session->settledFiles.microphone);
        files.microphoneStartSeconds = starts.microphoneSeconds - starts.systemSeconds;
        log(QStringLiteral("The microphone track is kept apart: ") +
            fileNameOf(session->settledFiles.microphone));
    }
    co_return files;
}

// Ends the capture like the full stop, but skips the keep-alive and the mix and returns the
// working files as they are.
QCoro::Task<std::optional<AudioRecordingService::StoppedFiles>> AudioRecordingService::stopRecordingQuick()
{
    while (m_starting)
        co_await qCoro(this, &AudioRecordingService::startFinished);
    const auto stopTime = Clock::now();
    std::shared_ptr<Session> session = std::move(m_session);
    if (session) {
        session->shouldCapture = false;
        session->stopAtNs = toNanoseconds(stopTime);
    }
    endSessionState();
    if (!session)
        co_return std::nullopt;
    const std::weak_ptr<int> alive = m_alive;
    // Set before the session joins the stops in flight, so whoever looks through that list sees it
    // as a quick stop from the beginning.
    session->quickStop = true;
    m_stopsInFlight.append(session);

    QFuture<void> finishing = runOffThread([this, session] { finishCapture(session); });
    co_await finishing;
    if (alive.expired())
        co_return std::nullopt;
    m_stopsInFlight.removeOne(session);
    session->releaseHolds();
    setRecordedDuration(recordedSeconds(*session));
    Q_EMIT recordingFilesClosed();
    if (alive.expired())
        co_return std::nullopt;
    // Safe to read from the session here: its queues are drained, so the first capture times no
    // longer change.
    co_return keptWorkingFiles(*session);
}

// The stop without an event loop: finishCapture() runs on the calling thread and blocks it while
// late sound arrives and the queues drain. Having no wait to resume from, it needs no check that
// the service still exists.
std::optional<AudioRecordingService::StoppedFiles> AudioRecordingService::stopRecordingNow()
{
    std::shared_ptr<Session> session = m_session;
    // It cannot wait for a start to finish, so during one it returns nothing and leaves m_session
    // in place.
    if (m_starting || !session)
        return std::nullopt;
    m_session.reset();
    session->shouldCapture = false;
    session->stopAtNs = toNanoseconds(Clock::now());
    endSessionState();
    session->quickStop = true;
    finishCapture(session);
    session->releaseHolds();
    setRecordedDuration(recordedSeconds(*session));
    log(QStringLiteral("The recording's files are closed and kept for the next start"));
    return keptWorkingFiles(*session);
}

AudioRecordingService::StoppedFiles AudioRecordingService::keptWorkingFiles(const Session& session)
{
    StoppedFiles files;
    if (session.mode == CaptureMode::microphone) {
        files.audio = QUrl::fromLocalFile(session.finalPath);
        return files;
    }
    // Both working files stay. The system file holds the recording, with the microphone's
    // file beside it; when no system sound ever arrived, the microphone file holds it alone.
    const bool haveSys = QFile::exists(session.sysTempPath);
    const bool haveMic = !session.micTempPath.isEmpty() && QFile::exists(session.micTempPath);
    // When neither file exists the system path is still returned, so the result alone does not
    // prove that there is a file.
    files.audio = QUrl::fromLocalFile(!haveSys && haveMic ? session.micTempPath : session.sysTempPath);
    if (haveSys && haveMic) {
        const Session::TrackStarts starts = session.mixStarts();
        files.microphone = QUrl::fromLocalFile(session.micTempPath);
        files.microphoneStartSeconds = starts.microphoneSeconds - starts.systemSeconds;
    }
    return files;
}

// Mixes a pair that an earlier stop left behind. The working files stay on disk even after
// success; removing them is up to the caller.
std::optional<QUrl> AudioRecordingService::mixKeptWorkingFiles(const QUrl& systemFile,
                                                               const QUrl& microphoneFile,
                                                               double microphoneStartSeconds)
{
    const QString sys = systemFile.toLocalFile();
    const QString mic = microphoneFile.toLocalFile();
    const QFileInfo info(sys);
    const QString stamp = recordingfiles::timeStampOf(info.fileName());
    // The name is rebuilt from its own time stamp and compared, so only an exact system working
    // file name passes. The stamp also names the output, which lands in the same folder.
    if (stamp.isEmpty() || info.fileName() != recordingfiles::systemWorkingFileName(stamp) ||
        !info.isFile() || !QFileInfo(mic).isFile()) {
        log(QStringLiteral("Kept working files not mixed: ") + fileNameOf(sys) + QStringLiteral(", ") +
            fileNameOf(mic) + QStringLiteral(" are not both working files on disk"));
        return std::nullopt;
    }
    const QString output = info.absolutePath() + u'/' + recordingfiles::finalFileName(stamp, true);
    // Turns the signed offset back into two starts that are never negative: +0.4 gives 0 for the
    // system and 0.4 for the microphone, -0.4 gives 0.4 and 0.
    const bool completed = recordingmix::mixWorkingFiles(sys, std::max(0.0, -microphoneStartSeconds), mic,
                                                         std::max(0.0, microphoneStartSeconds), output,
                                                         QStringLiteral(" — the working files are kept"));
    if (!completed) {
        // Removes what a failed mix may have left, so that a partial file is not taken for the
        // finished recording.
        QFile::remove(output);
        return std::nullopt;
    }
    return QUrl::fromLocalFile(output);
}

// Runs on a worker after finishCapture(), so the files are closed and the starts are final.
void AudioRecordingService::mixAudio(const std::shared_ptr<Session>& session)
{
    // A mix that has not begun by the time the flag is raised is skipped; one already running gets
    // the same flag as its cancel signal below.
    if (m_mixesLeftForLater) {
        log(QStringLiteral("Mix left for the next start: ") + fileNameOf(session->finalPath));
        session->settledFiles = recordingfiles::settleAfterMixdown(session->sysTempPath, session->micTempPath,
                                                                   session->finalPath, false);
        // Stored after settledFiles, so that a reader who sees the flag also sees the files.
        session->settled = true;
        return;
    }
    const Session::TrackStarts starts = session->mixStarts();
    // Decides only the wording of the log, not what is mixed.
    const bool bothTracks = QFile::exists(session->sysTempPath) && !session->micTempPath.isEmpty() &&
                            QFile::exists(session->micTempPath);
    const bool completed =
        recordingmix::mixWorkingFiles(session->sysTempPath, starts.systemSeconds, session->micTempPath,
                                      starts.microphoneSeconds, session->finalPath,
                                      bothTracks ? QStringLiteral(" — the working files are kept")
                                                 : QStringLiteral(" — using system audio only"),
                                      &m_mixesLeftForLater);
    session->settledFiles = recordingfiles::settleAfterMixdown(session->sysTempPath, session->micTempPath,
                                                               session->finalPath, completed);
    session->settled = true;
}

// A session whose capture has finished no longer counts here, even while its mix still runs.
bool AudioRecordingService::hasOpenRecordingFiles() const
{
    return m_starting || m_session ||
           std::any_of(
               m_stopsInFlight.cbegin(), m_stopsInFlight.cend(),
               [](const std::shared_ptr<Session>& session) { return !session->captureFinished.load(); });
}

void AudioRecordingService::leaveUnfinishedMixes()
{
    // The exchange makes repeated calls log only once. Nothing in this file lowers the flag again.
    if (!m_mixesLeftForLater.exchange(true))
        log(QStringLiteral("Mixes are left for the next start"));
}

} // namespace corvinta
