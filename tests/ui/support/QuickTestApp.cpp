/*
 * Builds real application objects for the QML tests, each on numbered folders under one temporary
 * root. A state's meetings and notes are first written by a store of their own, then an AppState
 * is opened on the same folder with its settings and closed hosts. Settings, states and permission
 * managers are recorded in m_made in order of creation, and releaseAll deletes them in reverse,
 * one round late. Other methods put model records, model files, sounds and the compositor
 * selection into the condition a test needs.
 */
#include "QuickTestApp.h"

#include "AppEnvironment.h"
#include "AppState.h"
#include "CompositorSelection.h"
#include "LlamaTextModelRuntime.h"
#include "MeetingStore.h"
#include "ModelManager.h"
#include "ModelPaths.h"
#include "NotificationCenter.h"
#include "PermissionManager.h"
#include "ScreenCapture.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvinta {

namespace {
const QUrl kClosedHost(QStringLiteral("http://127.0.0.1:9"));
}

QuickTestApp::QuickTestApp(QObject* parent)
    : QObject(parent), m_windows(std::make_unique<X11WindowSource>()),
      m_notifications(std::make_unique<NotificationCenter>())
{
}

QuickTestApp::~QuickTestApp()
{
    // The first call deletes the older round and moves the newest into its place, the second
    // deletes that one. Left to the QObject parent, the states would go only after m_windows and
    // m_notifications, to which they were given plain pointers.
    releaseAll();
    releaseAll();
}

QString QuickTestApp::newFolder()
{
    // The counter goes up before use, so folders run from run-1 and none is used twice by this
    // object.
    const QString folder = m_root.path() + QStringLiteral("/run-") + QString::number(++m_folders);
    QDir().mkpath(folder);
    return folder;
}

SettingsStore* QuickTestApp::makeSettings()
{
    auto* settings = new SettingsStore(newFolder() + QStringLiteral("/settings.ini"), this);
    SettingsKeys::registerDefaults(*settings);
    // Switched off in each store made here, whatever the registered default.
    settings->setValue(QString::fromUtf16(SettingsKeys::silenceEnabled), false);
    m_made.emplace_back(settings);
    return settings;
}

AppState* QuickTestApp::makeAppState(int meetingCount, int noteCount)
{
    // One moment for the whole set, so the spacing is exact: with three meetings they lie 1, 2 and
    // 3 hours back and last 600, 601 and 602 seconds. Notes lie a minute apart.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Meeting> meetings;
    for (int i = 0; i < meetingCount; ++i) {
        Meeting meeting;
        meeting.title = QStringLiteral("Meeting %1").arg(i + 1);
        meeting.date = now.addSecs(-3600 * (i + 1));
        meeting.duration = 600 + i;
        meeting.summary = QStringLiteral("## Notes\n- Point %1").arg(i + 1);
        meeting.briefSummary = QStringLiteral("Summary of meeting %1").arg(i + 1);
        meetings << meeting;
    }
    QList<QuickNote> notes;
    for (int i = 0; i < noteCount; ++i) {
        QuickNote note;
        note.text = QStringLiteral("Note %1").arg(i + 1);
        note.date = now.addSecs(-60 * (i + 1));
        notes << note;
    }
    return makeAppState(meetings, notes);
}

// Turns maps from QML into records. A missing title or start gives an empty value, and missing
// minutes give a duration of 0.
AppState* QuickTestApp::makeAppStateWithMeetings(const QVariantList& meetings)
{
    QList<Meeting> records;
    for (const QVariant& item : meetings) {
        const QVariantMap fields = item.toMap();
        Meeting meeting;
        meeting.title = fields.value(QStringLiteral("title")).toString();
        meeting.date = fields.value(QStringLiteral("start")).toDateTime();
        // The record counts seconds: 30 minutes become 1800.
        meeting.duration = fields.value(QStringLiteral("minutes")).toDouble() * 60.0;
        const QString transcript = fields.value(QStringLiteral("transcript")).toString();
        // An absent or empty transcript leaves the list without segments; otherwise the whole text
        // becomes a single one.
        if (!transcript.isEmpty()) {
            TranscriptSegment segment;
            segment.text = transcript;
            meeting.transcriptSegments << segment;
        }
        // Tells an absent key from an empty text: without the key the field has no value, with ""
        // it holds an empty string.
        const auto optionalText = [&fields](const char* key) -> std::optional<QString> {
            const QVariant value = fields.value(QLatin1String(key));
            return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
        };
        meeting.summary = optionalText("summary");
        meeting.briefSummary = optionalText("briefSummary");
        meeting.visualWalk = optionalText("visualWalk");
        for (const QString& text : fields.value(QStringLiteral("userNotes")).toStringList()) {
            UserNote note;
            note.text = text;
            // Each note carries the meeting's start as its time.
            note.timestamp = meeting.date;
            meeting.userNotes << note;
        }
        records << meeting;
    }
    return makeAppState(records);
}

AppState* QuickTestApp::makeAppState(const QList<Meeting>& meetings, const QList<QuickNote>& notes,
                                     const QString& soundServerAddress)
{
    return makeAppStateIn(newFolder(), meetings, notes, soundServerAddress);
}

// The callback gets the data path before the state exists, so that the records can name files
// inside it. Only the run folder has been created by then, so a callback that writes files makes
// the data folder itself.
AppState* QuickTestApp::makeAppState(const std::function<QList<Meeting>(const QString&)>& makeMeetings)
{
    const QString folder = newFolder();
    return makeAppStateIn(folder, makeMeetings(folder + QStringLiteral("/data")), {}, {});
}

// The other ways to make a state end here. The settings get a folder of their own: the first state
// made has its data in run-1/data and its settings in run-2/settings.ini.
AppState* QuickTestApp::makeAppStateIn(const QString& folder, const QList<Meeting>& meetings,
                                       const QList<QuickNote>& notes, const QString& soundServerAddress)
{
    const QString data = folder + QStringLiteral("/data");
    const QString documents = folder + QStringLiteral("/Documents");
    {
        // The block ends the store before the AppState opens the same folder, so the state finds
        // the records as data already on disk.
        MeetingStore store(corvinta::DataFolder(data), documents);
        for (const Meeting& meeting : meetings)
            store.saveMeeting(meeting);
        if (!notes.isEmpty())
            store.saveNotes(notes);
    }
    // Made before the state and so recorded ahead of it, which lets the reverse deletion take the
    // state first.
    SettingsStore* settings = makeSettings();
    AppState::Environment env;
    env.settings = settings;
    env.dataFolder = corvinta::DataFolder(data);
    env.documentsDirectory = documents;
    env.buildNumber = QStringLiteral("1");
    env.soundServerAddress = soundServerAddress;
    // One compute thread: the screen tests run side by side, and CTest reserves one processor
    // for a test that transcribes.
    env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>(kClosedHost, 1);
    env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(
        kClosedHost, corvinta::LlamaTextModelRuntime::defaultFilePatterns(), m_assistantThreads);
    // 0 leaves the assistant's own limits untouched instead of allowing no tokens.
    if (m_assistantMaxTokens > 0)
        env.assistantTimings.maxAnswerTokens = m_assistantMaxTokens;
    // Plain pointers to objects shared by the states made here; this object keeps ownership, so
    // the states must go before it does.
    env.windows = m_windows.get();
    env.notifications = m_notifications.get();
    env.screenCapture = std::make_shared<ScreenCapture>();
    env.hubHost = kClosedHost;
    env.notificationsEnabled = false;
    auto* state = new AppState(env, this);
    m_made.emplace_back(state);
    return state;
}

// The probes give fixed answers, so the result does not depend on the machine: window access
// granted, notifications denied, not installed. settings must not be null, since it is
// dereferenced, and has to outlive the manager.
PermissionManager* QuickTestApp::makePermissions(SettingsStore* settings, bool micAuthorized, bool needsReset)
{
    PermissionManager::Probes probes;
    probes.micStatus = [micAuthorized]() -> QCoro::Task<PermissionManager::MicStatus> {
        co_return micAuthorized ? PermissionManager::MicStatus::authorized
                                : PermissionManager::MicStatus::denied;
    };
    probes.windowAccess = [] { return true; };
    probes.notificationStatus = []() -> QCoro::Task<PermissionManager::NotificationStatus> {
        co_return PermissionManager::NotificationStatus::denied;
    };
    probes.runsInstalled = []() -> QCoro::Task<bool> { co_return false; };
    auto* perms = new PermissionManager(*settings, probes, this);
    if (needsReset)
        perms->setNeedsPermissionReset(true);
    m_made.emplace_back(perms);
    return perms;
}

bool QuickTestApp::placeTinySpeechModel()
{
    const QString fixtures = qEnvironmentVariable("CORVINTA_FIXTURES_DIR");
    if (fixtures.isEmpty())
        return false;
    const QString model = fixtures + QStringLiteral("/ggml-tiny-en.bin");
    // The same small file is copied under both variants' names, for example
    // small-q5_1/ggml-small-q5_1.bin, so whichever of the two is looked up is found.
    for (const QString& variant : {QStringLiteral("large-v3-turbo-q5_0"), QStringLiteral("small-q5_1")}) {
        const QString target = ModelPaths::whisperParentDir() + u'/' + variant + QStringLiteral("/ggml-") +
                               variant + QStringLiteral(".bin");
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so a file from an earlier call has to go first.
        QFile::remove(target);
        if (!QFile::copy(model, target))
            return false;
    }
    return true;
}

SoundPlayback::SoundPlayback(const QString& file, const QString& sink, QObject* parent) : QObject(parent)
{
    // Connected before the start, so the change from not running to starting is reported too.
    connect(&m_process, &QProcess::stateChanged, this, &SoundPlayback::playingChanged);
    m_process.start(QStringLiteral("paplay"), {QStringLiteral("-d"), sink, file});
}

SoundPlayback::~SoundPlayback()
{
    // Destroyed in mid-play, it stops the player and waits up to 2 seconds for it to end.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool SoundPlayback::playing() const
{
    // Starting counts as playing, so it is true from the moment the process is launched.
    return m_process.state() != QProcess::NotRunning;
}

bool SoundPlayback::played() const
{
    // False while it still plays, and also after a crash or an exit code other than 0.
    return !playing() && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

// sox first writes the tone to a file: one channel, 48000 samples a second, at half volume. The
// returned object is a child of this one and is not in m_made, so releaseAll leaves it alone.
SoundPlayback* QuickTestApp::playTone(const QString& sink, double seconds)
{
    const QString file = newFolder() + QStringLiteral("/tone.wav");
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
               QStringLiteral("1"), file, QStringLiteral("synth"), QString::number(seconds),
               QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")});
    // Blocks for up to 30 seconds. The result is null if sox can't be started, takes longer or
    // reports an error.
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        return nullptr;
    return new SoundPlayback(file, sink, this);
}

void QuickTestApp::setModelsReady(AppState* state, bool ready)
{
    ModelManager* models = state->modelManager();
    const auto status = ready ? ModelInfo::ModelStatus::Ready : ModelInfo::ModelStatus::NotDownloaded;
    // Each pair joins the getter and setter of one model, so the three go through the same steps.
    for (auto [get, set] :
         {std::pair{&ModelManager::transcriptionModel, &ModelManager::setTranscriptionModel},
          std::pair{&ModelManager::summarizationModel, &ModelManager::setSummarizationModel},
          std::pair{&ModelManager::visionModel, &ModelManager::setVisionModel}}) {
        // The record is read, changed and written back whole, which keeps the fields not set here.
        ModelInfo info = (models->*get)();
        info.status = status;
        info.downloadProgress = ready ? 1.0 : 0.0;
        (models->*set)(info);
    }
}

void QuickTestApp::setSpeechModel(AppState* state, int status, double progress, qint64 bytesWritten,
                                  qint64 totalBytes, const QString& error)
{
    ModelManager* models = state->modelManager();
    ModelInfo info = models->transcriptionModel();
    // The number is cast without a check, so the caller must pass a value of the enumeration.
    info.status = ModelInfo::ModelStatus(status);
    info.downloadProgress = progress;
    info.downloadBytesWritten = bytesWritten;
    info.downloadTotalBytes = totalBytes;
    info.errorMessage = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    models->setTranscriptionModel(info);
    // An empty message clears the record's error but leaves the manager's last error as it was.
    if (!error.isEmpty())
        models->setLastError(error);
}

// Something made in test 1 moves to m_released when test 2 starts and is deleted when test 3
// starts. An object already deleted elsewhere is a null QPointer here, and deleting null does
// nothing.
void QuickTestApp::releaseAll()
{
    // What the test before the previous one made: by now its screens are certainly gone.
    // States before the settings they read.
    for (auto it = m_released.rbegin(); it != m_released.rend(); ++it)
        delete it->data();
    m_released = std::move(m_made);
    // A moved-from vector has no guaranteed content, so it is emptied before the next round.
    m_made.clear();
}

bool QuickTestApp::holdCompositorSelection(bool hold)
{
    // Asking again while it is held keeps the same object. One that failed to get the selection is
    // replaced, so a later call tries anew.
    if (!hold)
        m_compositor.reset();
    else if (!m_compositor || !m_compositor->held())
        m_compositor = std::make_unique<corvinta::test::CompositorSelection>();
    return m_compositor && m_compositor->held();
}

} // namespace corvinta
