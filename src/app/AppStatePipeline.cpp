// The application state's processing pipeline: the job queue, transcription, notes, imports,
// regeneration and the visual walk.
#include "AppEnvironment.h"
#include "AppState.h"
#include "AudioFileReader.h"
#include "AudioRecordingService.h"
#include "FileHold.h"
#include "ImportedAudio.h"
#include "Log.h"
#include "RAGService.h"
#include "RecordIds.h"
#include "RecordingFiles.h"
#include "SettingsStore.h"
#include "SpeakerIdentificationService.h"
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

namespace corvinta {

namespace {

void log(const QString& text)
{
    logLine(u"AppState", text);
}

// The seconds of sound a file holds, counted by decoding it: the working file of a killed
// recording declares no length. 0 when it cannot be read.
double decodedSeconds(const QString& path)
{
    const auto reader = AudioFileReader::open(path);
    return reader ? reader->countRemainingSeconds() : 0.0;
}

QCoro::Task<> sleepMs(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

} // namespace

// --- processing -------------------------------------------------------------------------

void AppState::queueProcessing(const QUuid& meetingId)
{
    QPointer<AppState> self(this);
    m_processingQueue.enqueue([self, meetingId]() -> QCoro::Task<> {
        if (self)
            co_await processAudio(self, meetingId);
    });
}

void AppState::queueMicrophoneMix(const QUuid& meetingId)
{
    QPointer<AppState> self(this);
    m_processingQueue.enqueue([self, meetingId]() -> QCoro::Task<> {
        if (self)
            co_await mixKeptMicrophoneTrack(self, meetingId);
    });
}

void AppState::retryFailedProcessing(const QUuid& meetingId)
{
    const int i = indexOfMeeting(meetingId);
    if (i < 0)
        return;
    Meeting meeting = meetings()[i];
    // One more attempt: should it fail as well, the meeting is marked failed again at once.
    meeting.processingFailures = Meeting::kProcessingAttempts - 1;
    meeting.needsProcessing = true;
    replaceMeeting(meeting);
    saveMeeting(meeting);
    log(QStringLiteral("Processing '") + meeting.title + QStringLiteral("' again, as asked"));
    if (meeting.microphoneAudioFileURL)
        queueMicrophoneMix(meetingId);
    queueProcessing(meetingId);
}

void AppState::recoverOrphanedRecordings()
{
    QSet<QString> named = m_store.recordingStampsOfUnreadableFiles();
    for (const Meeting& meeting : meetings())
        for (const std::optional<QUrl>& file : {meeting.audioFileURL, meeting.microphoneAudioFileURL})
            if (file)
                if (const QString stamp =
                        recordingfiles::timeStampOf(QFileInfo(file->toLocalFile()).fileName());
                    !stamp.isEmpty())
                    named.insert(stamp);
    const QList<recordingfiles::OrphanedRecording> orphans =
        recordingfiles::orphanedRecordings(m_env->dataFolder.recordings(), named);
    for (const recordingfiles::OrphanedRecording& orphan : orphans) {
        const QDateTime started = recordingfiles::startTimeOf(orphan.stamp);
        Meeting meeting(QUuid::createUuid());
        meeting.title = QStringLiteral("Recording ") + dateText(started) + QStringLiteral(" (interrupted)");
        meeting.date = started;
        // Measured from the sound kept, once the tracks are mixed (see measureRecoveredDuration).
        meeting.duration = 0;
        meeting.audioFileURL = QUrl::fromLocalFile(orphan.audioPath);
        if (!orphan.microphonePath.isEmpty())
            meeting.microphoneAudioFileURL = QUrl::fromLocalFile(orphan.microphonePath);
        meeting.needsProcessing = true;
        insertMeeting(meeting);
        saveMeeting(meeting);
        m_recoveredMeetings.insert(meeting.id);
        log(QStringLiteral("Recovered an interrupted recording as '") + meeting.title +
            QStringLiteral("' → ") + QFileInfo(orphan.audioPath).fileName());
    }
}

QCoro::Task<> AppState::measureRecoveredDuration(QPointer<AppState> self, QUuid meetingId)
{
    const int i = self->indexOfMeeting(meetingId);
    if (i < 0 || !self->meetings()[i].audioFileURL)
        co_return;
    const QString path = self->meetings()[i].audioFileURL->toLocalFile();
    QFuture<double> measuring = QtConcurrent::run([path] { return decodedSeconds(path); });
    const double seconds = co_await measuring;
    if (!self || seconds <= 0)
        co_return;
    const int j = self->indexOfMeeting(meetingId);
    if (j < 0)
        co_return;
    Meeting meeting = self->meetings()[j];
    meeting.duration = seconds;
    self->replaceMeeting(meeting);
    self->saveMeeting(meeting);
}

void AppState::resumeUnprocessedMeetings()
{
    removePartialImports();
    recoverOrphanedRecordings();
    // A kill during the mix of a system-sound recording leaves its sound in the hidden working
    // files of the same start time (the mix removes them only once it is complete).
    for (qsizetype i = 0; i < meetings().size(); ++i) {
        Meeting meeting = meetings()[i];
        if (!meeting.needsProcessing || !meeting.audioFileURL || meeting.microphoneAudioFileURL)
            continue;
        const QFileInfo final(meeting.audioFileURL->toLocalFile());
        const QString stamp = recordingfiles::timeStampOf(final.fileName());
        if (stamp.isEmpty() || final.fileName() != recordingfiles::finalFileName(stamp, true))
            continue;
        const QString sys = final.absolutePath() + u'/' + recordingfiles::systemWorkingFileName(stamp);
        const QString mic = final.absolutePath() + u'/' + recordingfiles::microphoneWorkingFileName(stamp);
        // Held files belong to a stop still mixing them (in another run on the same folder).
        if (!QFileInfo::exists(sys) || FileHold::isHeld(sys) || FileHold::isHeld(mic))
            continue;
        meeting.audioFileURL = QUrl::fromLocalFile(sys);
        // Where the microphone began went with the run: the mix starts both tracks together.
        if (QFileInfo::exists(mic))
            meeting.microphoneAudioFileURL = QUrl::fromLocalFile(mic);
        replaceMeeting(meeting);
        saveMeeting(meeting);
    }
    // The mixes go first in the queue, so that processing transcribes the whole meeting. (A job
    // may begin, and change the list, as it is queued.)
    QList<QUuid> kept;
    for (const Meeting& meeting : meetings())
        if (meeting.microphoneAudioFileURL && !meeting.processingFailed())
            kept.append(meeting.id);
    for (const QUuid& id : std::as_const(kept))
        queueMicrophoneMix(id);
    // A recovered recording's length is that of its sound, read once its tracks are one.
    for (const QUuid& id : std::as_const(m_recoveredMeetings)) {
        QPointer<AppState> self(this);
        m_processingQueue.enqueue([self, id]() -> QCoro::Task<> {
            if (self)
                co_await measureRecoveredDuration(self, id);
        });
    }
    m_recoveredMeetings.clear();
    // Oldest first: the order in which they were recorded or imported.
    for (qsizetype i = meetings().size() - 1; i >= 0; --i) {
        Meeting meeting = meetings()[i];
        if (!meeting.needsProcessing)
            continue;
        log(QStringLiteral("Processing '") + meeting.title + QStringLiteral("' again: it was not finished"));
        queueProcessing(meeting.id);
    }
}

QCoro::Task<> AppState::mixKeptMicrophoneTrack(QPointer<AppState> self, QUuid meetingId)
{
    const int i = self->indexOfMeeting(meetingId);
    if (i < 0 || !self->meetings()[i].microphoneAudioFileURL)
        co_return;
    Meeting stored = self->meetings()[i];
    const QUrl mic = *stored.microphoneAudioFileURL;
    const QUrl audio = stored.audioFileURL.value_or(QUrl());
    if (!QFileInfo::exists(mic.toLocalFile()) || !QFileInfo::exists(audio.toLocalFile())) {
        // Only one of the two is left: it is the meeting's audio.
        if (!QFileInfo::exists(audio.toLocalFile()) && QFileInfo::exists(mic.toLocalFile()))
            stored.audioFileURL = mic;
        stored.microphoneAudioFileURL.reset();
        stored.microphoneStartSeconds = 0;
        self->replaceMeeting(stored);
        self->saveMeeting(stored);
        co_return;
    }
    const double start = stored.microphoneStartSeconds;
    QFuture<std::optional<QUrl>> mixing = QtConcurrent::run(
        [audio, mic, start] { return AudioRecordingService::mixKeptWorkingFiles(audio, mic, start); });
    const std::optional<QUrl> mixed = co_await mixing;
    if (!self)
        co_return;
    // Not mixed: the meeting keeps both files, and the next start tries again (once more).
    if (!mixed) {
        const int k = self->indexOfMeeting(meetingId);
        if (k >= 0 && self->meetings()[k].microphoneAudioFileURL == mic)
            self->recordProcessingFailure(
                meetingId, QStringLiteral("The microphone's track could not be mixed into the recording."));
        co_return;
    }
    const int j = self->indexOfMeeting(meetingId);
    if (j < 0 || self->meetings()[j].microphoneAudioFileURL != mic) {
        // Deleted (or changed) meanwhile: the mix belongs to no meeting.
        QFile::remove(mixed->toLocalFile());
        co_return;
    }
    Meeting meeting = self->meetings()[j];
    meeting.audioFileURL = *mixed;
    meeting.microphoneAudioFileURL.reset();
    meeting.microphoneStartSeconds = 0;
    // A transcript made from the other track alone (as earlier versions did when this mix
    // failed) misses the user's own words: the meeting is processed again, whole.
    const bool transcribedWithout = !meeting.needsProcessing && !meeting.transcriptSegments.isEmpty();
    if (transcribedWithout)
        meeting.needsProcessing = true;
    self->replaceMeeting(meeting);
    // The working files go once the meeting on disk points at the mix.
    if (self->m_store.saveMeeting(meeting)) {
        QFile::remove(audio.toLocalFile());
        QFile::remove(mic.toLocalFile());
    }
    log(QStringLiteral("Microphone mixed into '") + meeting.title + QStringLiteral("' → ") +
        mixed->fileName());
    if (transcribedWithout)
        self->queueProcessing(meetingId);
}

QCoro::Task<> AppState::processAudio(QPointer<AppState> self, QUuid meetingId)
{
    const int start = self->indexOfMeeting(meetingId);
    // Deleted while it waited in the queue, or the quit stopped the engines.
    if (start < 0 || self->m_engineJobsStopped)
        co_return;
    const CountedJob counted(self);
    const Meeting stored = self->meetings()[start];
    const QUrl url = stored.audioFileURL.value_or(QUrl());
    // A microphone track that is still apart holds the user's own words: a transcript of the
    // other track alone would leave them out of the notes. The meeting waits for its mix, which
    // the next start tries again (the mix counts its own failures).
    if (stored.microphoneAudioFileURL && QFileInfo::exists(stored.microphoneAudioFileURL->toLocalFile()) &&
        QFileInfo::exists(url.toLocalFile())) {
        log(QStringLiteral("Processing of '") + stored.title +
            QStringLiteral("' waits: its microphone track is not mixed in yet"));
        co_return;
    }

    self->setProcessingStatus(QStringLiteral("Transcribing audio…"));
    QCoro::Task<TranscriptionService::Outcome> transcribing =
        self->m_transcriptionService->transcribeWithOutcome(url);
    const TranscriptionService::Outcome transcribed = co_await transcribing;
    if (!self || self->m_engineJobsStopped)
        co_return;
    if (!transcribed.segments) {
        // Not silence: the meeting stays to be processed, once the speech model is ready or at
        // the next start, and nothing is announced. A failure of the audio itself counts
        // towards the meeting's attempts; one of the model does not (the model may come).
        self->m_transcriptionFailed.insert(meetingId);
        if (transcribed.modelUnavailable)
            log(QStringLiteral("Processing of '") + stored.title +
                QStringLiteral("' stopped: no speech model; it is tried again once one is ready"));
        else
            self->recordProcessingFailure(
                meetingId, QStringLiteral("Transcription failed: ") + transcribed.error +
                               (transcribed.error.endsWith(u'.') ? QString() : QStringLiteral(".")));
        co_return;
    }
    self->m_transcriptionFailed.remove(meetingId);
    QList<TranscriptSegment> segments = *transcribed.segments;

    self->setProcessingStatus(QStringLiteral("Identifying speakers…"));
    const SpeakerLabelling labelled = self->m_speakerService->identifySpeakers(segments);
    Meeting result(meetingId);
    result.title = stored.title;
    result.transcriptSegments = labelled.segments;
    result.speakers = labelled.speakers;
    co_await sleepMs(self->m_env->speakerPauseMs);
    if (!self)
        co_return;

    const QString transcript = result.fullTranscript();
    bool notesFailed = false;
    if (!transcript.trimmed().isEmpty()) {
        self->setProcessingStatus(QStringLiteral("Generating notes…"));
        const auto notes = co_await self->m_summarizationService->summarize(transcript);
        // Stopped for the quit: the meeting stays to be processed at the next start.
        if (!self || self->m_engineJobsStopped)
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
    meeting.processingFailures = 0;
    meeting.processingError.clear();
    self->replaceMeeting(meeting);
    self->saveMeeting(meeting);
    self->m_ragService->indexMeeting(meeting);
    // Notes that failed are not announced as ready; the meeting keeps its transcript.
    if (!notesFailed)
        self->sendNotesReadyNotification(meeting.title);
    Q_EMIT self->meetingProcessed(uuidText(meeting.id));
}

void AppState::recordProcessingFailure(const QUuid& meetingId, const QString& reason)
{
    const int i = indexOfMeeting(meetingId);
    if (i < 0)
        return;
    Meeting meeting = meetings()[i];
    meeting.processingFailures = std::max(0, meeting.processingFailures) + 1;
    meeting.processingError = reason;
    if (meeting.processingFailures >= Meeting::kProcessingAttempts) {
        // Not at every start from now on: the screens say it failed, and a regeneration asked
        // for tries again.
        meeting.needsProcessing = false;
        m_transcriptionFailed.remove(meetingId);
        log(QStringLiteral("Processing of '") + meeting.title + QStringLiteral("' failed again: ") + reason +
            QStringLiteral(" It is not tried again unless asked."));
    } else {
        log(QStringLiteral("Processing of '") + meeting.title + QStringLiteral("' failed: ") + reason +
            QStringLiteral(" It is tried again later."));
    }
    replaceMeeting(meeting);
    saveMeeting(meeting);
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
    // (A folder chosen as "…/name/" is named "name".)
    const QString source = url.adjusted(QUrl::StripTrailingSlash).toLocalFile();
    const QString name = QFileInfo(source).fileName();
    setImportErrorMessage(QString());
    if (!url.isLocalFile() || name.isEmpty()) {
        setImportErrorMessage(
            importing::failureSentence(url.fileName(), QStringLiteral("it is not a local file")));
        co_return;
    }
    // The copy is named by the meeting's own id, so the meeting can tell its copy from others.
    const QUuid meetingId = QUuid::createUuid();
    QDir().mkpath(m_env->documentsDirectory);
    const QString copy = m_env->documentsDirectory + u'/' + importing::copyName(meetingId, name);
    // Copied under a hidden name and renamed when whole: a copy cut short by a kill never looks
    // like an imported file (the next start removes it), and a quit waits for the copy.
    const QString partial = m_env->documentsDirectory + u'/' + partialImportName(meetingId);
    setImportsCopying(m_importsCopying + 1);
    const std::shared_ptr<std::atomic<bool>> stop = m_importStop;
    QFuture<importing::Copied> copying = QtConcurrent::run([source, partial, copy, stop] {
        // Held from its creation until it has its name: a start of another run leaves it alone.
        FileHold hold;
        importing::Copied copied = importing::copyChosenFile(source, partial, *stop, &hold);
        if (copied.ok && !QFile::rename(partial, copy)) {
            QFile::remove(partial);
            copied = {false, QStringLiteral("it could not be copied to the Documents folder")};
        }
        return copied;
    });
    const importing::Copied copied = co_await copying;
    // Handled from a later turn of the event loop even when the worker was done before the line
    // above: the import counts as copying for the rest of the turn that asked for it (a quit
    // asked in it waits), whatever the size of the file and the speed of the disk.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    if (!copied.ok) {
        setImportsCopying(m_importsCopying - 1);
        corvinta::logRaw(QStringLiteral("Failed to copy imported file: ") + source + QStringLiteral(": ") +
                         copied.problem);
        setImportErrorMessage(importing::failureSentence(name, copied.problem));
        co_return;
    }
    // What the decoder does not read as one local recording never becomes a meeting, and so
    // never reaches the player or the transcriber.
    QFuture<importing::Probe> probing = QtConcurrent::run([copy] { return importing::probeAudio(copy); });
    const importing::Probe probe = co_await probing;
    if (!self)
        co_return;
    if (!probe.problem.isEmpty()) {
        QFile::remove(copy);
        self->setImportsCopying(self->m_importsCopying - 1);
        log(QStringLiteral("Import of ") + source + QStringLiteral(" refused: ") + probe.problem);
        self->setImportErrorMessage(importing::failureSentence(name, probe.problem));
        co_return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    Meeting meeting(meetingId);
    meeting.title = QFileInfo(name).completeBaseName();
    if (meeting.title.isEmpty())
        meeting.title = QStringLiteral("Imported — ") + dateText(now);
    meeting.date = now.toUTC();
    meeting.duration = probe.seconds;
    meeting.audioFileURL = QUrl::fromLocalFile(copy);
    meeting.needsProcessing = true;
    self->insertMeeting(meeting);
    self->saveMeeting(meeting);
    self->setImportsCopying(self->m_importsCopying - 1);
    self->queueProcessing(meetingId);
}

QString AppState::partialImportName(const QUuid& meetingId)
{
    // Short, whatever the chosen file's name: the copy's own name is the long one.
    return u'.' + uuidText(meetingId) + QStringLiteral(".part");
}

void AppState::setImportErrorMessage(const QString& message)
{
    if (m_importErrorMessage == message)
        return;
    m_importErrorMessage = message;
    Q_EMIT importErrorMessageChanged();
}

void AppState::removePartialImports()
{
    // ".<id>.part", or ".<id>_<name>.part" as earlier versions named them.
    static const QRegularExpression partial(QStringLiteral(
        "^\\.[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(_.+)?\\.part$"));
    if (m_env->documentsDirectory.isEmpty())
        return;
    const QDir dir(m_env->documentsDirectory);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        // A held copy is still being written, by another run on the same folder.
        if (partial.match(name).hasMatch() && !FileHold::isHeld(dir.filePath(name)) &&
            QFile::remove(dir.filePath(name)))
            log(QStringLiteral("Removed an import copy that was cut short: ") + name);
}

void AppState::setImportsCopying(int count)
{
    if (m_importsCopying == count)
        return;
    m_importsCopying = count;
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
    // A meeting whose processing failed is processed again from its audio: transcript, speakers
    // and notes, through the job queue.
    if (meetings()[i].processingFailed()) {
        retryFailedProcessing(meetingId);
        co_return;
    }
    const QString transcript = meetings()[i].fullTranscript();
    if (transcript.trimmed().isEmpty())
        co_return;
    QPointer<AppState> self(this);
    const CountedJob counted(this);
    setProcessingStatus(QStringLiteral("Regenerating notes…"));
    const auto result = co_await m_summarizationService->summarize(transcript);
    if (!self || m_engineJobsStopped)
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
    if (!self || m_engineJobsStopped)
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

} // namespace corvinta
