#pragma once
// The one observable application state: it owns every service, the meeting list, the quick
// notes, the recording, processing and navigation state, and runs the road of a meeting from
// recording (or import) through transcription, speaker labels and notes to its file.
//
//   AppState state(environment);          // main() builds the platform layers
//   co_await state.startRecording(filter);
//   state.stopRecordingAndProcess();       // processing joins the serial job queue
//
// Creating it makes every file the process creates from then on private to the user (the
// file mode creation mask, see PrivateFiles.h) and tightens the data folder it is given.
//
// Main thread only. Services do their heavy work on worker threads and publish on the main
// thread; every change of an observable field here is made on the main thread. Queued jobs
// hold the state weakly (QPointer) and do nothing once it is gone.
#include "CaptureFilter.h"
#include "Meeting.h"
#include "MeetingListModel.h"
#include "MeetingStore.h"
#include "QuickNote.h"
#include "QuickNoteListModel.h"
#include "SerialTaskQueue.h"
#include "UserNote.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <atomic>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace corvinta {

class AudioRecordingService;
class DataFolder;
class FeedbackService;
class MeetingDetectionService;
class ModelLoader;
class ModelManager;
class Navigation;
class OrblyAgentService;
class RAGService;
class RecordingClock;
class ScreenSamplerService;
class SettingsStore;
class SilenceMonitor;
class SpeakerIdentificationService;
class SummarizationService;
class TranscriptionService;
class UpdateService;
class VisualWalkService;
struct StoppedRecordingFiles;
class NotificationCenter;
class ScreenCapture;
class PortalScreenCast;
class WindowSource;
class TextModelRuntime;
namespace speech {
class SpeechEngine;
}

class AppState : public QObject
{
    Q_OBJECT
    // Both enums have a Search: QML names them with their enum (AppState.AppViewMode.Search).
    Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")
    // The services are only declared here; the meta-object code needs them whole.
    Q_MOC_INCLUDE("AudioRecordingService.h")
    Q_MOC_INCLUDE("FeedbackService.h")
    Q_MOC_INCLUDE("MeetingDetectionService.h")
    Q_MOC_INCLUDE("ModelManager.h")
    Q_MOC_INCLUDE("Navigation.h")
    Q_MOC_INCLUDE("OrblyAgentService.h")
    Q_MOC_INCLUDE("RAGService.h")
    Q_MOC_INCLUDE("ScreenSamplerService.h")
    Q_MOC_INCLUDE("SettingsStore.h")
    Q_MOC_INCLUDE("SpeakerIdentificationService.h")
    Q_MOC_INCLUDE("SummarizationService.h")
    Q_MOC_INCLUDE("TranscriptionService.h")
    Q_MOC_INCLUDE("UpdateService.h")
    Q_MOC_INCLUDE("VisualWalkService.h")
    Q_PROPERTY(corvinta::UpdateService* updateService READ updateService CONSTANT)
    Q_PROPERTY(corvinta::FeedbackService* feedbackService READ feedbackService CONSTANT)
    Q_PROPERTY(corvinta::ModelManager* modelManager READ modelManager CONSTANT)
    Q_PROPERTY(corvinta::AudioRecordingService* audioService READ audioService CONSTANT)
    Q_PROPERTY(corvinta::TranscriptionService* transcriptionService READ transcriptionService CONSTANT)
    Q_PROPERTY(corvinta::SummarizationService* summarizationService READ summarizationService CONSTANT)
    Q_PROPERTY(corvinta::VisualWalkService* visualWalkService READ visualWalkService CONSTANT)
    Q_PROPERTY(corvinta::SpeakerIdentificationService* speakerService READ speakerService CONSTANT)
    Q_PROPERTY(corvinta::RAGService* ragService READ ragService CONSTANT)
    Q_PROPERTY(corvinta::OrblyAgentService* orblyAgent READ orblyAgent CONSTANT)
    Q_PROPERTY(corvinta::MeetingDetectionService* meetingDetection READ meetingDetection CONSTANT)
    Q_PROPERTY(corvinta::ScreenSamplerService* screenSampler READ screenSampler CONSTANT)
    Q_PROPERTY(corvinta::SettingsStore* settings READ settings CONSTANT)

    // The lists, changed by row; a screen reads a whole meeting with meetingById().
    Q_PROPERTY(corvinta::MeetingListModel* meetings READ meetingModel CONSTANT)
    Q_PROPERTY(corvinta::QuickNoteListModel* notes READ noteModel CONSTANT)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(int activeProcessingTasks READ activeProcessingTasks NOTIFY activeProcessingTasksChanged)
    Q_PROPERTY(QString processingStatus READ processingStatus NOTIFY processingStatusChanged)
    Q_PROPERTY(QUrl currentRecordingURL READ currentRecordingUrlValue NOTIFY currentRecordingURLChanged)
    Q_PROPERTY(QString recordingErrorMessage READ recordingErrorText WRITE setRecordingErrorText NOTIFY
                   recordingErrorMessageChanged)
    // Set while a meeting in the list or the quick notes could not be written to disk; "" once
    // everything is.
    Q_PROPERTY(QString storageErrorMessage READ storageErrorMessage WRITE setStorageErrorMessage NOTIFY
                   storageErrorMessageChanged)
    // Why the last import was refused ("Couldn't import “x”: it is a pipe, not a file."); "" when
    // it was not. The screens that import show it; writing "" dismisses it.
    Q_PROPERTY(QString importErrorMessage READ importErrorMessage WRITE setImportErrorMessage NOTIFY
                   importErrorMessageChanged)
    Q_PROPERTY(QString pendingMeetingId READ pendingMeetingIdText NOTIFY pendingMeetingIdChanged)
    Q_PROPERTY(QVariantList pendingUserNotes READ pendingUserNotesVariant NOTIFY pendingUserNotesChanged)
    Q_PROPERTY(bool isInitializingModels READ isInitializingModels NOTIFY isInitializingModelsChanged)
    // Where the user is: currentView, selectedNavItem, selectedDate, selectedMeetingId.
    Q_PROPERTY(corvinta::Navigation* navigation READ navigation CONSTANT)

public:
    // The main content modes. Keys begin with a capital letter so that QML can name them
    // (AppState.AppViewMode.Calendar).
    enum class AppViewMode { Today, Calendar, Notes, Search, Orbly, Record };
    Q_ENUM(AppViewMode)
    // The sheet destinations; None is no destination (no sheet open).
    enum class NavigationItem { None, Record, Meetings, Models, Search, Settings };
    Q_ENUM(NavigationItem)

    // What main() (or a test) hands in: folders, the settings, the platform layers, hosts and
    // timings (AppEnvironment.h). Every pointer must outlive the state.
    struct Environment;

    explicit AppState(Environment environment, QObject* parent = nullptr);
    ~AppState() override;

    UpdateService* updateService() const { return m_updateService; }
    FeedbackService* feedbackService() const { return m_feedbackService; }
    ModelManager* modelManager() const { return m_modelManager; }
    AudioRecordingService* audioService() const { return m_audioService; }
    TranscriptionService* transcriptionService() const { return m_transcriptionService; }
    SummarizationService* summarizationService() const { return m_summarizationService; }
    VisualWalkService* visualWalkService() const { return m_visualWalkService; }
    SpeakerIdentificationService* speakerService() const { return m_speakerService; }
    RAGService* ragService() const { return m_ragService.get(); }
    // For work that searches the index off the main thread: it holds the index while it runs.
    std::shared_ptr<RAGService> sharedRagService() const { return m_ragService; }
    OrblyAgentService* orblyAgent() const { return m_orblyAgent; }
    MeetingDetectionService* meetingDetection() const { return m_meetingDetection; }
    ScreenSamplerService* screenSampler() const { return m_screenSampler; }
    SettingsStore* settings() const;
    // The platform layers the screen picker lists displays and windows with.
    std::shared_ptr<ScreenCapture> screenCapture() const;
    WindowSource* windowSource() const;
    PortalScreenCast* portalScreenCast() const;
    MeetingStore& store() { return m_store; }
    const corvinta::DataFolder& dataFolder() const;

    const QList<Meeting>& meetings() const { return m_meetingModel->meetings(); }
    const QList<QuickNote>& notes() const { return m_noteModel->notes(); }
    MeetingListModel* meetingModel() const { return m_meetingModel; }
    QuickNoteListModel* noteModel() const { return m_noteModel; }
    bool isRecording() const { return m_isRecording; }
    int activeProcessingTasks() const { return m_activeProcessingTasks; }
    QString processingStatus() const { return m_processingStatus; }
    std::optional<QUrl> currentRecordingURL() const { return m_currentRecordingURL; }
    std::optional<QString> recordingErrorMessage() const { return m_recordingErrorMessage; }
    QString storageErrorMessage() const { return m_storageErrorMessage; }
    void setStorageErrorMessage(const QString& message);
    QString importErrorMessage() const { return m_importErrorMessage; }
    void setImportErrorMessage(const QString& message);
    std::optional<QUuid> pendingMeetingId() const { return m_pendingMeetingId; }
    const QList<UserNote>& pendingUserNotes() const { return m_pendingUserNotes; }
    bool isInitializingModels() const { return m_isInitializingModels; }
    Navigation* navigation() const { return m_navigation; }
    void setRecordingErrorMessage(const std::optional<QString>& message);

    // Recording road.
    QCoro::Task<> startRecording(std::optional<CaptureFilter> screenFilter = std::nullopt);
    Q_INVOKABLE void startRecordingFromUi();
    void startScreenCapture(const CaptureFilter& filter);
    Q_INVOKABLE void stopRecordingAndProcess();
    QCoro::Task<> processImportedAudio(QUrl url);
    Q_INVOKABLE void importAudioFromUi(const QUrl& url) { processImportedAudio(url); }
    QCoro::Task<> emergencyStop();
    // What a quit must finish first: a start under way, a running recording (the emergency
    // stop), the stops still writing their files and the imports still being copied. Processing is not waited
    // for: a meeting not yet processed is processed at the next start.
    bool hasWorkBeforeQuit() const
    {
        return m_isRecording || m_isStarting || m_stopsInFlight > 0 || m_importsCopying > 0;
    }
    bool isStopping() const { return m_stopsInFlight > 0; }
    // Whether a recording's files may still be written: a start or a recording under way, a
    // stop whose capture has not ended, or an emergency stop whose meeting is not saved yet. A
    // stop that is only mixing has closed its files: a quit in a hurry may go then (see
    // leaveUnfinishedWork()), and the next start mixes and processes what it left.
    bool recordingFilesOpen() const;
    // For a quit that goes once the files are closed: the mixes still running stop and the stops
    // still to mix leave their working files, for the next start; the copies of imports stop
    // (the chosen files are untouched, and can be imported again).
    void leaveUnfinishedWork();
    // Finishes what a quit must finish. From its first step on, every start of a recording is
    // refused with kQuittingMessage in recordingErrorMessage, whoever asks.
    QCoro::Task<> prepareForQuit();
    // For the quit: asks every running engine job (transcription, notes, the visual walk, the
    // assistant) to stop at its next step and refuses later ones, so that the process ends
    // within moments instead of after a generation. A meeting whose processing is stopped stays
    // to be processed at the next start; nothing a stopped job made is saved. The delegate
    // calls it once the quit is decided; the destructor calls it too.
    void stopEngineJobs();
    bool engineJobsStopped() const { return m_engineJobsStopped; }
    // For an end of the process that no event loop follows (the display went away, and the
    // platform ends the process on its way back): does on this thread what a hurried quit does.
    // Engine jobs are stopped and waited for, a running recording's files are closed and its
    // interrupted meeting saved (as the emergency stop does), stops still mixing leave their
    // working files and the imports' copies stop. The next start mixes and processes what is
    // left. Nothing of the state may be used afterwards but its destruction.
    void endNow();
    // Whether a quit has been decided (prepareForQuit() has begun): no recording starts any more.
    bool isQuitting() const { return m_quitDecided; }
    // The answer to a start asked for from a notification while the application quits: a
    // notification that says the recording was not started, and why (kQuittingMessage).
    void sendStartRefusedNotification();
    static inline const QString kQuittingMessage =
        QStringLiteral("Corvinta is quitting, so no new recording was started.");
    // The notes written again from the transcript; for a meeting whose processing failed, the
    // whole processing again (queued, so this returns once it is queued).
    QCoro::Task<> regenerateMeetingNotes(QUuid meetingId);
    Q_INVOKABLE void regenerateNotesFromUi(const QString& meetingId);
    QCoro::Task<> generateVisualWalk(QUuid meetingId);
    void deleteMeeting(Meeting meeting);
    Q_INVOKABLE void deleteMeetingById(const QString& meetingId);
    // The whole record of a meeting; a record with a null id when there is none.
    Q_INVOKABLE corvinta::Meeting meetingById(const QString& meetingId) const;

    // Start-up: meeting detection, the screen-content probe, and the model load unless every
    // model is ready. Runs once per run; a second call returns at once.
    QCoro::Task<> initializeModels();

    // Quick notes and notes typed during a recording.
    Q_INVOKABLE void addNote(const QString& text);
    void deleteNote(const QuickNote& note);
    Q_INVOKABLE void deleteNoteById(const QString& noteId);
    Q_INVOKABLE void updateNoteText(const QString& noteId, const QString& text);
    Q_INVOKABLE void setNotePinned(const QString& noteId, bool pinned);
    void saveNotes();
    Q_INVOKABLE void addUserNote(const QString& text);
    Q_INVOKABLE void captureSnapshot();

    void saveMeeting(const Meeting& meeting);
    QString screenshotsDirectory(const QUuid& meetingId) const
    {
        return m_store.screenshotsDirectory(meetingId);
    }
    // The same folder for reading, not created.
    QString screenshotsPath(const QUuid& meetingId) const { return m_store.screenshotsPath(meetingId); }

    // The abbreviated date and the short time of the locale: "Dec 14, 2025, 3:42 PM" in US
    // English, "14. Dez. 2025, 15:42" in German.
    static QString dateText(const QDateTime& when, const QLocale& locale = QLocale());
    static QString abbreviatedDateFormat(const QLocale& locale);

Q_SIGNALS:
    // After every change of a list (the list models report which rows changed).
    void meetingsChanged();
    void notesChanged();
    void isRecordingChanged();
    void activeProcessingTasksChanged();
    void processingStatusChanged();
    void currentRecordingURLChanged();
    void recordingErrorMessageChanged();
    void storageErrorMessageChanged();
    void importErrorMessageChanged();
    void pendingMeetingIdChanged();
    void pendingUserNotesChanged();
    void isInitializingModelsChanged();
    // A processing job has stored its meeting (tests and screens may wait for it).
    void meetingProcessed(const QString& meetingId);
    // hasWorkBeforeQuit() or recordingFilesOpen() may have changed.
    void quitWorkChanged();
    // A snapshot asked for has been saved or has failed (internal: the stops wait for it).
    void snapshotFinished();

private:
    struct ProcessingInput
    {
        QUrl url;
        std::optional<QUuid> meetingId;
    };
    // Counts one processing, regeneration or visual-walk job from its start to its release,
    // however the job ends.
    class CountedJob
    {
    public:
        explicit CountedJob(AppState* state);
        ~CountedJob();
        CountedJob(const CountedJob&) = delete;
        CountedJob& operator=(const CountedJob&) = delete;

    private:
        QPointer<AppState> m_state;
    };
    static QCoro::Task<> stopAndQueue(QPointer<AppState> self, ProcessingInput input);
    // The local audio files that meetings other than this one name.
    QSet<QString> audioOfMeetingsOtherThan(const QUuid& meetingId) const;
    // Transcribes, labels and writes notes for the stored meeting of that id.
    static QCoro::Task<> processAudio(QPointer<AppState> self, QUuid meetingId);
    void queueProcessing(const QUuid& meetingId);
    void queueMicrophoneMix(const QUuid& meetingId);
    // One more failed run of a meeting's processing, and why: after Meeting::kProcessingAttempts
    // in a row the meeting has failed and is no longer processed at each start.
    void recordProcessingFailure(const QUuid& meetingId, const QString& reason);
    // A failed meeting processed again from its audio (its mix first), as the user asked.
    void retryFailedProcessing(const QUuid& meetingId);
    void resumeUnprocessedMeetings();
    // Every recording in the recordings folder that no meeting names (a crash, a kill or a power
    // cut during the recording) becomes an interrupted meeting, to be mixed and processed.
    void recoverOrphanedRecordings();
    static QCoro::Task<> measureRecoveredDuration(QPointer<AppState> self, QUuid meetingId);
    // Mixes a microphone track that a quit kept apart into the meeting's audio.
    static QCoro::Task<> mixKeptMicrophoneTrack(QPointer<AppState> self, QUuid meetingId);
    void setStarting(bool starting);
    void setImportsCopying(int count);
    static QString partialImportName(const QUuid& meetingId);
    void removePartialImports();
    void setStopsInFlight(int count);
    // A snapshot for the recording `meetingId`, through the sampler while it samples, else of
    // the whole primary display; counted in m_snapshotsInFlight until finishSnapshot().
    static QCoro::Task<> takeSnapshot(QPointer<AppState> self, QString folder, QUuid meetingId,
                                      bool withSampler, double timestamp);
    static QCoro::Task<std::optional<MeetingScreenshot>>
    captureFullScreen(std::shared_ptr<ScreenCapture> capture, QString folder, double timestamp);
    // The same through the portal: a stream of the monitor (the kept grant restores it without
    // asking), its first frame, and the stream closed again.
    static QCoro::Task<std::optional<MeetingScreenshot>>
    capturePortalFullScreen(QPointer<AppState> self, QString folder, double timestamp);
    // Starts the sampler for the recording of `meetingId`; a portal filter is granted by the
    // desktop first. `keepTaken` keeps the screenshots listed so far (a sampling chosen while
    // the recording runs).
    static QCoro::Task<> beginSampling(QPointer<AppState> self, CaptureFilter filter, QUuid meetingId,
                                       bool keepTaken);
    // Lists a snapshot the sampler did not list: with the running recording it was taken for,
    // or, once that recording has stopped, for its stop to collect.
    void finishSnapshot(const QUuid& meetingId, const std::optional<MeetingScreenshot>& unlisted);
    // The running recording, taken over by an emergency stop: from then on the screens show
    // none, and its meeting is saved from what its stop kept.
    struct InterruptedRecording
    {
        std::optional<QUuid> id;
        QList<UserNote> notes;
        QList<MeetingScreenshot> screenshots;
        double provisionalDuration = 0;
    };
    InterruptedRecording takeInterruptedRecording();
    void saveInterruptedMeeting(const InterruptedRecording& recording,
                                const std::optional<StoppedRecordingFiles>& files, double duration);
    // Waits for every engine job that was asked to stop (stopEngineJobs()): they use the
    // services and models this object owns.
    void waitForEngineJobs();
    // Waits until no snapshot of the recording `meetingId` is being taken, then hands over the
    // ones that finished after its stop.
    static QCoro::Task<QList<MeetingScreenshot>> collectLateSnapshots(QPointer<AppState> self,
                                                                      QUuid meetingId);

    void loadMeetings();
    void loadNotes();
    void beginJob();
    void releaseJob();
    void setProcessingStatus(const QString& status);
    void setRecording(bool recording);
    void setCurrentRecordingURL(const std::optional<QUrl>& url);
    void setPendingMeetingId(const std::optional<QUuid>& id);
    void setPendingUserNotes(const QList<UserNote>& notes);
    void insertMeeting(const Meeting& meeting);
    void replaceMeeting(const Meeting& meeting);
    int indexOfMeeting(const QUuid& id) const;
    void setMeetings(QList<Meeting> meetings);
    void setNotes(QList<QuickNote> notes);
    void updateNote(const QString& noteId, const std::function<void(QuickNote&)>& change);
    void startSilenceMonitor();
    void stopSilenceMonitor();
    void fireSilenceNotification(int minutes);
    void sendNotesReadyNotification(const QString& title);
    bool postsNotifications() const;

    QUrl currentRecordingUrlValue() const { return m_currentRecordingURL.value_or(QUrl()); }
    QString recordingErrorText() const { return m_recordingErrorMessage.value_or(QString()); }
    void setRecordingErrorText(const QString& text);
    QString pendingMeetingIdText() const;
    QVariantList pendingUserNotesVariant() const;

    // Set once by the constructor; never null.
    std::unique_ptr<const Environment> m_env;
    MeetingStore m_store;

    // Services, created in this order and destroyed in reverse (child objects), except that the
    // assistant goes first and the shared retrieval index after it (see the destructor).
    UpdateService* m_updateService = nullptr;
    FeedbackService* m_feedbackService = nullptr;
    ModelManager* m_modelManager = nullptr;
    // The model manager's loaders; it holds them weakly.
    std::shared_ptr<ModelLoader> m_speechLoader;
    std::shared_ptr<ModelLoader> m_textLoader;
    std::shared_ptr<ModelLoader> m_visionLoader;
    AudioRecordingService* m_audioService = nullptr;
    TranscriptionService* m_transcriptionService = nullptr;
    SummarizationService* m_summarizationService = nullptr;
    VisualWalkService* m_visualWalkService = nullptr;
    SpeakerIdentificationService* m_speakerService = nullptr;
    std::shared_ptr<RAGService> m_ragService;
    OrblyAgentService* m_orblyAgent = nullptr;
    MeetingDetectionService* m_meetingDetection = nullptr;
    ScreenSamplerService* m_screenSampler = nullptr;

    SerialTaskQueue m_processingQueue;
    QSet<QUuid> m_recoveredMeetings; // at start-up, until their lengths are queued to be read
    // Meetings whose transcription failed in this run: queued again once the speech model is ready.
    QSet<QUuid> m_transcriptionFailed;
    SilenceMonitor* m_silenceMonitor = nullptr;

    MeetingListModel* m_meetingModel = nullptr;
    QuickNoteListModel* m_noteModel = nullptr;
    bool m_isRecording = false;
    bool m_isStarting = false;
    bool m_quitDecided = false;
    bool m_engineJobsStopped = false;
    QString m_storageErrorMessage;
    QSet<QUuid> m_unsavedMeetings; // in the list, not on disk: written again at the next save
    bool m_notesUnsaved = false;   // the quick notes in memory are ahead of notes.json
    int m_importsCopying = 0;
    // Set when the imports' copies must stop (a hurried quit, the end of the state).
    std::shared_ptr<std::atomic<bool>> m_importStop = std::make_shared<std::atomic<bool>>(false);
    QString m_importErrorMessage;
    int m_stopsInFlight = 0;
    // The running (or the last) recording's time, pauses left out: its screenshots' stamps.
    std::shared_ptr<RecordingClock> m_recordingClock;
    QHash<QUuid, int> m_snapshotsInFlight;                  // by recording (meeting id)
    QHash<QUuid, QList<MeetingScreenshot>> m_lateSnapshots; // finished after their stop
    int m_emergencyStopsInFlight = 0;                       // counted in m_stopsInFlight too
    int m_activeProcessingTasks = 0;
    QString m_processingStatus;
    std::optional<QUrl> m_currentRecordingURL;
    std::optional<QString> m_recordingErrorMessage;
    std::optional<QUuid> m_pendingMeetingId;
    QList<UserNote> m_pendingUserNotes;
    bool m_isInitializingModels = false;
    bool m_detectionStarted = false;
    Navigation* m_navigation = nullptr;
};

} // namespace corvinta
