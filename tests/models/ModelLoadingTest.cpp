// The model loads against scripted loaders (the services' side) and a local archive store.
#include "LocalHttpServer.h"
#include "ModelManager.h"
#include "ModelPaths.h"
#include "TestSupport.h"
#include "TestZip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <qcorotimer.h>
#include <stdexcept>
#include <thread>

using namespace corvinta;
using namespace std::chrono_literals;
using corvinta::test::LocalHttpServer;
using corvinta::test::LogCapture;
using Status = ModelKinds::ModelStatus;
using Type = ModelKinds::ModelType;

namespace {

// Creates the parent folders first, because QFile does not make them and the model folders may not
// exist yet.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// What one scripted load does: report progress steps, optionally wait until let go, then fail
// or "download" the files (as the service's hub download would).
struct Script
{
    // Thrown as a runtime_error after the progress steps and the hold; placeFiles is then skipped,
    // so a failed load leaves no files.
    std::optional<QString> failure;
    // Runs last and only on success. Some tests swap in a check that the files are already there,
    // to prove that the archive was unpacked first.
    std::function<void()> placeFiles;
    QList<double> progressSteps;
    // Four times the 5 ms mirror interval set in makeManager, so that each step stays long enough
    // for the manager to copy it into the record.
    std::chrono::milliseconds stepDelay = 20ms;
    // Polled every 2 ms; a test that sets it must clear it again before awaiting the load, or that
    // load does not end.
    bool hold = false;
    // Runs before the first progress step, so it sees the record and state file as the manager
    // left them when it handed over to the service.
    std::function<void()> onStart;
    // Counts entries, including a speech load that returns at once because the model is already
    // held.
    int calls = 0;
    int unloads = 0;
    int running = 0;
    // Highest number of loads inside play at once; 1 proves that the loads of a model did not
    // overlap.
    int maxRunning = 0;
};

// Acts out one script in a fixed order: count, onStart, progress steps, hold, then failure or
// files. Both pointers refer to members of a fake loader, which must outlive the coroutine; the
// fixture's shared pointers see to that even when the manager is destroyed first. The progress
// value is not reset at the start, so a repeated load begins with what the last one left.
QCoro::Task<> play(Script* s, double* progress)
{
    ++s->calls;
    s->maxRunning = std::max(s->maxRunning, ++s->running);
    if (s->onStart)
        s->onStart();
    for (double value : s->progressSteps) {
        *progress = value;
        co_await QCoro::sleepFor(s->stepDelay);
    }
    while (s->hold)
        co_await QCoro::sleepFor(2ms);
    // Counted down before the throw, so a failed load does not look like one still running.
    --s->running;
    if (s->failure)
        throw std::runtime_error(s->failure->toStdString());
    if (s->placeFiles)
        s->placeFiles();
}

// One byte of content is enough: the tests need only the file's place and name to be recognised as
// a downloaded model.
void placeSpeech()
{
    writeFile(ModelPaths::whisperParentDir() + QStringLiteral("/small-q5_1/ggml-small-q5_1.bin"), "w");
}
// The id chooses the folder, so a test can place a repository other than the catalogue's text
// model.
void placeText(const QString& id = ModelManager::kTextModelId)
{
    writeFile(ModelPaths::modelDir(id) + QStringLiteral("/qwen3-4b-q4_k_m.gguf"), "t");
}
// Places two files, the model and its mmproj file, as the vision archive also carries both.
void placeVision()
{
    writeFile(ModelPaths::modelDir(ModelManager::kVisionModelId) + QStringLiteral("/model-Q4_K_M.gguf"), "v");
    writeFile(ModelPaths::modelDir(ModelManager::kVisionModelId) + QStringLiteral("/mmproj-F16.gguf"), "p");
}

// Moves the callback into a script whose other fields keep their defaults: no failure, no steps,
// no hold.
Script placing(std::function<void()> placeFiles)
{
    Script s;
    s.placeFiles = std::move(placeFiles);
    return s;
}

// Speech loader that keeps its model between loads. While loaded is true, a load only records its
// argument and counts the call: onStart, progress and placeFiles are skipped. Tests that want the
// script played again have to unload or set loaded to false.
class FakeSpeech : public ModelLoader
{
public:
    Script script = placing(&placeSpeech);
    double progress = 0;
    bool loaded = false;
    // Arguments in call order; an empty optional means the manager left the choice to the service.
    QList<std::optional<QString>> names;
    // Decides which archive the manager tries, whisper-small-q5_1.zip for this value.
    QString variant = QStringLiteral("small-q5_1");

    QCoro::Task<void> loadModel(std::optional<QString> modelName) override
    {
        names << modelName;
        if (loaded) {
            ++script.calls;
            co_return;
        }
        co_await play(&script, &progress);
        // Reached only when play did not throw, so a failed load leaves loaded false.
        loaded = true;
    }
    void unloadModel() override
    {
        ++script.unloads;
        loaded = false;
    }
    double modelLoadProgress() const override { return progress; }
    QString recommendedVariant() const override { return variant; }
};

// Text loader without a loaded flag, so each call plays the script in full. The lambda around
// placeText is needed because a default argument does not carry over into std::function.
class FakeText : public ModelLoader
{
public:
    Script script = placing([] { placeText(); });
    double progress = 0;
    QList<std::optional<QString>> ids;

    QCoro::Task<void> loadModel(std::optional<QString> id) override
    {
        ids << id;
        co_await play(&script, &progress);
    }
    void unloadModel() override { ++script.unloads; }
    double modelLoadProgress() const override { return progress; }
};

// Does not override unloadModel, so its script's unloads stays 0 and says nothing about a release.
class FakeVision : public ModelLoader
{
public:
    Script script = placing(&placeVision);
    double progress = 0;

    QCoro::Task<void> loadModel(std::optional<QString>) override { co_await play(&script, &progress); }
    double modelLoadProgress() const override { return progress; }
};

// Every value a record took, in order.
class RecordLog
{
public:
    // The manager is the connection's context object, not the log, so the log has to live as long
    // as the manager can still signal a change. It records from its construction on; earlier
    // changes are not in the list.
    RecordLog(ModelManager& manager, Type type) : m_manager(manager), m_type(type)
    {
        const auto signal = type == Type::Transcription   ? &ModelManager::transcriptionModelChanged
                            : type == Type::Summarization ? &ModelManager::summarizationModelChanged
                                                          : &ModelManager::visionModelChanged;
        QObject::connect(&manager, signal, &manager, [this] { m_values << current(); });
    }
    ModelInfo current() const
    {
        return m_type == Type::Transcription   ? m_manager.transcriptionModel()
               : m_type == Type::Summarization ? m_manager.summarizationModel()
                                               : m_manager.visionModel();
    }
    QList<ModelInfo> values() const { return m_values; }
    // Drops only neighbouring repeats, since a record also changes for its status or byte figures:
    // 0.5, 0.5, 0.3, 0.5 becomes 0.5, 0.3, 0.5.
    QList<double> progressValues() const
    {
        QList<double> out;
        for (const ModelInfo& v : m_values) {
            if (out.isEmpty() || out.last() != v.downloadProgress)
                out << v.downloadProgress;
        }
        return out;
    }

private:
    ModelManager& m_manager;
    Type m_type;
    QList<ModelInfo> m_values;
};

// Fixture with one temporary folder for the state file, a local HTTPS archive server and three
// scripted loaders. The manager is made inside each test, because routes and a prepared state file
// have to be in place first. The fixture owns the loaders through shared pointers, as the manager
// holds only weak references to them.
class ModelLoading : public ::testing::Test
{
protected:
    // The model folders come from ModelPaths, not from m_dir, so files placed by one test would be
    // found by the next and its archive step skipped.
    void SetUp() override { ModelPaths::clearModelCache(); }

    // The store at archiveBase, with the size and SHA-256 of every archive served so far.
    std::unique_ptr<ModelManager> makeManager(const QString& archiveBase = QString())
    {
        ModelManager::ArchiveStore store;
        // An empty base means no store: the archive step is left out and no trying R2 line is
        // logged.
        store.baseURL = archiveBase;
        // The downloader has to accept the local server's own certificate, or the HTTPS transfers
        // would fail before any archive byte arrives.
        store.download.trustedCertificates = {server.certificate()};
        for (const char* path : {"/whisper-small-q5_1.zip", "/qwen3-4b-4bit.zip", "/qwen3-vl-4b-4bit.zip"}) {
            // An archive not served yet gets a check that no body matches.
            ArchiveCheck check{1, QString(64, u'0')};
            // Size and hash are taken when the manager is made, so a test sets its route before
            // calling makeManager. A declared length wins over the body's size, so a route that
            // announces 1000000 bytes and sends fewer is a cut transfer and not a match.
            if (const auto route = server.route(path)) {
                check.sizeBytes = route->declaredLength >= 0 ? route->declaredLength : route->body.size();
                check.sha256 = QString::fromLatin1(
                    QCryptographicHash::hash(route->body, QCryptographicHash::Sha256).toHex());
            }
            store.archives.insert(QString::fromLatin1(path), check);
        }
        auto manager = std::make_unique<ModelManager>(m_dir.path(), QStringLiteral("42"), store);
        manager->setProgressMirrorInterval(5ms);
        manager->setTranscriptionService(speechLoader);
        manager->setSummarizationService(textLoader);
        manager->setVisualWalkService(visionLoader);
        return manager;
    }
    QString prefsPath() const { return m_dir.path() + QStringLiteral("/model_prefs.json"); }
    // No value means no file, which tests tell apart from a file with all flags false.
    std::optional<QJsonObject> prefs() const
    {
        QFile f(prefsPath());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    // The three ready flags of the state file, "none" when there is no file.
    QString readyFlags() const
    {
        const auto o = prefs();
        if (!o)
            return QStringLiteral("none");
        // Speech, text, vision in that order, and a missing key reads as 0: 101 means that only
        // the text model is not ready.
        auto flag = [&](const char* key) { return o->value(QLatin1String(key)).toBool() ? u'1' : u'0'; };
        return QString(flag("transcriptionModelReady")) + flag("summarizationModelReady") +
               flag("visionModelReady");
    }
    // Without the trailing slash, since the archive paths start with one.
    QString archiveBase() const { return server.url().toString(QUrl::StripTrailingSlash); }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeSpeech> speechLoader = std::make_shared<FakeSpeech>();
    std::shared_ptr<FakeText> textLoader = std::make_shared<FakeText>();
    std::shared_ptr<FakeVision> visionLoader = std::make_shared<FakeVision>();
    // Typed access to the fakes, so tests can script a loader and read its counters while the
    // manager uses it through the base class.
    FakeSpeech& speech = *speechLoader;
    FakeText& text = *textLoader;
    FakeVision& vision = *visionLoader;
    LocalHttpServer server{LocalHttpServer::Mode::Https};
};

} // namespace

// The refused connection makes each archive step miss, then each service fails with the scripted
// text. The three models are still tried one after another, so lastError ends with the vision
// message, and without a success no state file is written.
TEST_F(ModelLoading, FirstStartWithoutNetworkLeavesAllInErrorAndWritesNoStateFile)
{
    const QString offline = QStringLiteral("The Internet connection appears to be offline.");
    speech.script.failure = text.script.failure = vision.script.failure = offline;
    auto manager = makeManager(QStringLiteral("http://127.0.0.1:1")); // nothing listens there
    LogCapture logs;
    test::await(manager->loadAllModelsAsync());

    for (const ModelInfo& info :
         {manager->transcriptionModel(), manager->summarizationModel(), manager->visionModel()}) {
        EXPECT_EQ(info.status, Status::Error) << info.displayName.toStdString();
        EXPECT_EQ(info.errorMessage, offline);
    }
    EXPECT_EQ(manager->lastError(), QStringLiteral("Vision model: ") + offline);
    EXPECT_FALSE(QFile::exists(prefsPath()));
    EXPECT_EQ(speech.script.unloads, 1) << "released after a failed load too";
    EXPECT_EQ(text.script.unloads, 1);

    const QStringList lines = logs.lines();
    auto has = [&](const QString& line) { return lines.contains(line); };
    auto hasPrefix = [&](const QString& prefix) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& l) { return l.startsWith(prefix); });
    };
    EXPECT_TRUE(has(QStringLiteral("[ModelManager] Whisper: trying R2 for variant small-q5_1")));
    EXPECT_TRUE(hasPrefix(QStringLiteral("[ModelManager] ⚠️ R2 miss for whisper-small-q5_1 (")));
    EXPECT_TRUE(has(QStringLiteral("[ModelManager] Summarization: trying R2")));
    EXPECT_TRUE(hasPrefix(QStringLiteral("[ModelManager] ⚠️ R2 miss for summarization (")));
    EXPECT_TRUE(has(QStringLiteral("[ModelManager] Vision: trying R2")));
    EXPECT_TRUE(hasPrefix(QStringLiteral("[ModelManager] ⚠️ R2 miss for vision (")));
    EXPECT_TRUE(has(QStringLiteral("[ModelManager] ❌ Transcription model failed: ") + offline));
    EXPECT_TRUE(has(QStringLiteral("[ModelManager] ❌ Summarization model failed: ") + offline));
    EXPECT_TRUE(has(QStringLiteral("[ModelManager] ❌ Vision model failed: ") + offline));
    // The reason between the parentheses depends on how the transfer failed and is left open; only
    // the tail of each miss line is fixed.
    for (const QString& line : lines) {
        if (line.contains(QStringLiteral("R2 miss"))) {
            EXPECT_TRUE(line.endsWith(QStringLiteral(") — falling back to HuggingFace")))
                << line.toStdString();
        }
    }
}

// Flags are written after each success, not at the end: 100 when vision starts and 101 once it is
// done, with text left at 0.
TEST_F(ModelLoading, TextFailureStillLoadsVisionAndTheNextStartRestoresTheOthers)
{
    text.script.failure = QStringLiteral("boom");
    QString flagsWhenVisionStarted;
    vision.script.onStart = [&] { flagsWhenVisionStarted = readyFlags(); };
    LogCapture logs;
    {
        // Scoped so that the first manager is gone before another one reads the same state file.
        auto manager = makeManager();
        test::await(manager->loadAllModelsAsync());
        EXPECT_EQ(manager->transcriptionModel().status, Status::Ready);
        EXPECT_EQ(manager->summarizationModel().status, Status::Error);
        EXPECT_EQ(manager->summarizationModel().errorMessage, QStringLiteral("boom"));
        EXPECT_EQ(manager->visionModel().status, Status::Ready);
        EXPECT_EQ(manager->visionModel().downloadProgress, 1.0);
        EXPECT_EQ(manager->lastError(), QStringLiteral("Summarization model: boom"));
        EXPECT_FALSE(manager->allModelsReady());
    }
    EXPECT_EQ(vision.script.calls, 1);
    EXPECT_EQ(flagsWhenVisionStarted, QStringLiteral("100")) << "written after the speech success";
    EXPECT_EQ(readyFlags(), QStringLiteral("101"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[ModelManager] ✅ Transcription model ready")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[ModelManager] ✅ Vision model ready")));
    EXPECT_FALSE(logs.lines().join(u'\n').contains(QStringLiteral("trying R2")))
        << "no archive store configured";

    // Only readiness outlasts the run: the text model's Error comes back as NotDownloaded, and the
    // ready ones need no load.
    ModelManager next(m_dir.path(), QStringLiteral("42"), ModelManager::ArchiveStore{});
    EXPECT_EQ(next.transcriptionModel().status, Status::Ready);
    EXPECT_EQ(next.summarizationModel().status, Status::NotDownloaded);
    EXPECT_EQ(next.visionModel().status, Status::Ready);
    EXPECT_FALSE(next.allModelsReady());
}

// The store is configured but its server gets no request, because the files are found first. The
// services are still called, and each success adds a flag before the next model starts: none, 100,
// 110, then 111.
TEST_F(ModelLoading, ModelsOnDiskWithoutStateFileSkipTheArchivesAndWriteTheFileAfterEachLoad)
{
    placeSpeech();
    placeText();
    placeVision();
    QStringList flagsAtStart;
    speech.script.onStart = [&] { flagsAtStart << readyFlags(); };
    text.script.onStart = [&] { flagsAtStart << readyFlags(); };
    vision.script.onStart = [&] { flagsAtStart << readyFlags(); };
    auto manager = makeManager(archiveBase());
    test::await(manager->loadAllModelsAsync());

    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_TRUE(manager->allModelsReady());
    EXPECT_EQ(flagsAtStart,
              (QStringList{QStringLiteral("none"), QStringLiteral("100"), QStringLiteral("110")}));
    EXPECT_EQ(readyFlags(), QStringLiteral("111"));
}

TEST_F(ModelLoading, RetryLoadsOnlyFailedOrMissingModels)
{
    auto manager = makeManager();
    // A copy of the record, so the new status counts only once the setter stores it.
    ModelInfo s = manager->transcriptionModel();
    s.status = Status::Ready;
    manager->setTranscriptionModel(s);
    ModelInfo t = manager->summarizationModel();
    t.status = Status::Error;
    manager->setSummarizationModel(t);
    ModelInfo v = manager->visionModel();
    v.status = Status::Downloading;
    manager->setVisionModel(v);

    // Ready is finished and Downloading is taken as in progress, so only the record in Error is
    // loaded, and released again afterwards.
    test::await(manager->retryFailedModelsAsync());
    EXPECT_EQ(speech.script.calls, 0);
    EXPECT_EQ(speech.script.unloads, 0) << "no release without a load";
    EXPECT_EQ(text.script.calls, 1);
    EXPECT_EQ(text.script.unloads, 1);
    EXPECT_EQ(vision.script.calls, 0);
    EXPECT_EQ(manager->summarizationModel().status, Status::Ready);
    EXPECT_EQ(manager->visionModel().status, Status::Downloading);
}

TEST_F(ModelLoading, FailedLoadThenSuccessfulRetryClearsTheRecordButKeepsLastError)
{
    auto manager = makeManager();
    text.script.failure = QStringLiteral("Operation timed out.");
    test::await(manager->loadSummarizationModelAsync());
    EXPECT_EQ(manager->summarizationModel().errorMessage, QStringLiteral("Operation timed out."));
    EXPECT_FALSE(QFile::exists(prefsPath()));

    text.script.failure.reset();
    // The success clears the record's own message, while lastError keeps the old text until
    // clearLastError is called.
    test::await(manager->retryFailedModelsAsync());
    EXPECT_EQ(manager->summarizationModel().status, Status::Ready);
    EXPECT_FALSE(manager->summarizationModel().errorMessage);
    EXPECT_EQ(manager->lastError(), QStringLiteral("Summarization model: Operation timed out."));
    manager->clearLastError();
    EXPECT_FALSE(manager->lastError());
}

TEST_F(ModelLoading, MissingServiceIsLoggedAndLeavesItsRecordAlone)
{
    auto manager = makeManager();
    // An empty pointer stands for a service that is not there: its model is skipped with a log
    // line, and the other two still load.
    manager->setTranscriptionService({});
    const ModelInfo before = manager->transcriptionModel();
    LogCapture logs;
    test::await(manager->loadAllModelsAsync());
    EXPECT_TRUE(logs.contains(QStringLiteral("[ModelManager] TranscriptionService not connected")));
    EXPECT_EQ(manager->transcriptionModel(), before);
    EXPECT_EQ(manager->summarizationModel().status, Status::Ready);
    EXPECT_EQ(manager->visionModel().status, Status::Ready);

    // The reference is weak: a service that went away counts as not connected.
    auto gone = std::make_shared<FakeText>();
    manager->setSummarizationService(gone);
    // Drops the last strong reference, so the manager's weak one can no longer be locked.
    gone.reset();
    test::await(manager->loadSummarizationModelAsync());
    EXPECT_TRUE(logs.contains(QStringLiteral("[ModelManager] SummarizationService not connected")));
}

// A load of one model leaves the service loaded for use; the full sequence releases speech and
// text after their loads.
TEST_F(ModelLoading, SingleLoadStaysLoadedAndTheFullSequenceReleases)
{
    speech.loaded = true; // the service holds a model already and returns at once
    auto manager = makeManager();
    test::await(manager->loadTranscriptionModelAsync());
    EXPECT_EQ(manager->transcriptionModel().status, Status::Ready);
    EXPECT_TRUE(speech.loaded) << "a card's load is not followed by a release";
    test::await(manager->loadSummarizationModelAsync());
    EXPECT_EQ(text.script.unloads, 0);

    test::await(manager->loadAllModelsAsync());
    EXPECT_FALSE(speech.loaded);
    EXPECT_EQ(text.script.unloads, 1);
}

TEST_F(ModelLoading, ServicesGetTheRecordsIds)
{
    // A state file naming another speech variant and another text repository.
    writeFile(
        prefsPath(),
        QJsonDocument(QJsonObject{
                          {QStringLiteral("transcriptionModelId"), QStringLiteral("small-q5_1")},
                          {QStringLiteral("summarizationModelId"), QStringLiteral("someone/Other-GGUF")},
                          {QStringLiteral("summarizationDisplayName"), QStringLiteral("Other")},
                          {QStringLiteral("summarizationSize"), QStringLiteral("~1 GB")},
                      })
            .toJson());
    // Follows the id from the state file, because the files are expected in that repository's
    // folder.
    text.script.placeFiles = [] { placeText(QStringLiteral("someone/Other-GGUF")); };
    auto manager = makeManager(archiveBase());
    test::await(manager->loadSummarizationModelAsync());
    test::await(manager->loadTranscriptionModelAsync());
    EXPECT_EQ(server.requestCount("/qwen3-4b-4bit.zip"), 0)
        << "the archive holds only the catalogue's text model";
    EXPECT_EQ(text.ids, (QList<std::optional<QString>>{QStringLiteral("someone/Other-GGUF")}));
    EXPECT_EQ(speech.names, (QList<std::optional<QString>>{QStringLiteral("small-q5_1")}));

    // The catalogue's "auto" lets the speech service choose.
    ModelPaths::clearModelCache();
    // The state file goes before the new manager is made, as the manager reads it on construction;
    // the speech model id is then auto, passed on as an empty optional.
    QFile::remove(prefsPath());
    speech.loaded = false;
    auto fresh = makeManager();
    test::await(fresh->loadTranscriptionModelAsync());
    EXPECT_EQ(speech.names.last(), std::nullopt);
}

TEST_F(ModelLoading, SpeechProgressOnlyMovesForwardWhileTextAndVisionFollowTheirService)
{
    const QList<double> steps{0.5, 0.3, 0.7};
    speech.script.progressSteps = text.script.progressSteps = vision.script.progressSteps = steps;
    auto manager = makeManager();
    RecordLog speechLog(*manager, Type::Transcription);
    RecordLog textLog(*manager, Type::Summarization);
    RecordLog visionLog(*manager, Type::Vision);
    test::await(manager->loadAllModelsAsync());

    // Speech drops 0.3 because it is below the 0.5 already shown; text and vision copy their
    // service's value even when it falls. The 1.0 at the end comes from the finished load, not
    // from a step.
    EXPECT_EQ(speechLog.progressValues(), (QList<double>{0.0, 0.5, 0.7, 1.0}));
    EXPECT_EQ(textLog.progressValues(), (QList<double>{0.0, 0.5, 0.3, 0.7, 1.0}));
    EXPECT_EQ(visionLog.progressValues(), (QList<double>{0.0, 0.5, 0.3, 0.7, 1.0}));
    EXPECT_EQ(speechLog.values().first().status, Status::Downloading);
}

// A second load in one run starts from 0 again: the value the service kept from its previous
// load (1.0) never shows before the service's new load has set its own.
TEST_F(ModelLoading, SecondLoadInOneRunStartsItsProgressAfresh)
{
    text.script.progressSteps = {0.05, 0.4};
    auto manager = makeManager();
    test::await(manager->loadSummarizationModelAsync());
    ASSERT_EQ(manager->summarizationModel().status, Status::Ready);
    text.progress = 1.0; // what the service keeps after the load and its release
    // Connected after the first load, so the log holds the second one alone. The leftover 1.0
    // would show up near the start of the list if it were copied too soon.
    RecordLog textLog(*manager, Type::Summarization);
    test::await(manager->loadSummarizationModelAsync());
    EXPECT_EQ(textLog.progressValues(), (QList<double>{0.0, 0.05, 0.4, 1.0}));
}

struct ArchiveCase
{
    const char* name;
    Type type;
    // Served by the local server and listed in the store under the same path, so it must be one of
    // the three paths in makeManager.
    const char* path;
    // Archive member names with contents; the good-archive test replaces the first content with
    // filler.
    QList<std::pair<QString, QByteArray>> entries;
    const char* tryLine;
    const char* missLabel;
};

void PrintTo(const ArchiveCase& c, std::ostream* os)
{
    *os << c.name;
}

// Adds the parameter to the existing fixture through WithParamInterface, because ModelLoading
// already derives from ::testing::Test and a second one would make the base ambiguous.
class ModelArchives : public ModelLoading, public ::testing::WithParamInterface<ArchiveCase>
{
protected:
    QCoro::Task<> load(ModelManager& m)
    {
        switch (GetParam().type) {
        case Type::Transcription:
            return m.loadTranscriptionModelAsync();
        case Type::Summarization:
            return m.loadSummarizationModelAsync();
        // Vision leaves the switch and uses the return below, which also gives the function a
        // value on its last path.
        case Type::Vision:
            break;
        }
        return m.loadVisionModelAsync();
    }
    Script& script()
    {
        return GetParam().type == Type::Transcription   ? speech.script
               : GetParam().type == Type::Summarization ? text.script
                                                        : vision.script;
    }
    // Static, so the placeFiles check can capture just the copied type.
    static bool present(Type type)
    {
        return type == Type::Transcription
                   ? ModelPaths::isWhisperDownloaded()
                   : ModelPaths::isDownloaded(type == Type::Summarization ? ModelManager::kTextModelId
                                                                          : ModelManager::kVisionModelId);
    }
};

// The archive fills the bar to 85 % (0.85 × its fraction), is unpacked where the service looks,
// and the service then only verifies.
TEST_P(ModelArchives, GoodArchiveIsUnpackedAndFillsTheBarTo85Percent)
{
    // Large, stored and made of changing bytes, so the archive stays above 256 KiB and arrives in
    // parts; a tiny one could finish within a single progress report.
    QByteArray filler(256 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < filler.size(); ++i)
        filler[i] = char((i * 7919) >> 3);
    QList<std::pair<QString, QByteArray>> entries = GetParam().entries;
    entries.first().second = filler;
    const QByteArray body = test::makeZip(entries, /*stored=*/true);
    server.setRoute(GetParam().path, {200, body, {}, -1, 16 * 1024, 15});

    auto manager = makeManager(archiveBase());
    RecordLog records(*manager, GetParam().type);
    bool presentAtServiceStart = false;
    const Type type = GetParam().type;
    // Takes the place of the hub download: the script reaches it in any case, and it fails the
    // test if the unpacked files are not found.
    script().placeFiles = [type] {
        if (!present(type))
            ADD_FAILURE() << "the service downloaded although the archive was unpacked";
    };
    script().onStart = [&] { presentAtServiceStart = present(type); };
    // The services' starting value (the summariser starts at 0.05), then their climb.
    speech.progress = text.progress = vision.progress = 0.05;
    // The first step is below the 0.85 already on the bar and the second above it, which separates
    // the speech rule from the others.
    script().progressSteps = {0.05, 0.95};
    LogCapture logs;
    test::await(load(*manager));

    EXPECT_TRUE(logs.contains(QString::fromUtf8(GetParam().tryLine)));
    EXPECT_EQ(server.requestCount(GetParam().path), 1);
    EXPECT_TRUE(presentAtServiceStart);
    EXPECT_EQ(records.current().status, Status::Ready);

    // Up to the full archive every report shows 0.85 × its fraction.
    const QList<ModelInfo> values = records.values();
    qsizetype full = -1;
    int reports = 0;
    // Records from before the first report have no total and are skipped. Reports are checked up
    // to the one that holds all bytes, for example half the body gives 0.425; past that point the
    // progress belongs to the service and the rule no longer applies.
    for (qsizetype i = 0; i < values.size() && full < 0; ++i) {
        const ModelInfo& r = values[i];
        if (r.downloadTotalBytes <= 0)
            continue;
        ++reports;
        EXPECT_DOUBLE_EQ(r.downloadProgress,
                         0.85 * double(r.downloadBytesWritten) / double(r.downloadTotalBytes));
        EXPECT_EQ(r.downloadTotalBytes, body.size());
        if (r.downloadBytesWritten == body.size())
            full = i;
    }
    ASSERT_GE(full, 0) << "the completion report arrived";
    EXPECT_GE(reports, 2);
    EXPECT_DOUBLE_EQ(values[full].downloadProgress, 0.85);
    EXPECT_EQ(records.current().downloadBytesWritten, body.size()) << "the figures keep their last values";

    // After the archive: speech holds 85 % until its service passes it; the others follow theirs.
    QList<double> after;
    // Starts at the full report and drops neighbouring repeats, leaving one value for each visible
    // move of the bar.
    for (qsizetype i = full; i < values.size(); ++i) {
        if (after.isEmpty() || after.last() != values[i].downloadProgress)
            after << values[i].downloadProgress;
    }
    const QList<double> expected =
        type == Type::Transcription ? QList<double>{0.85, 0.95, 1.0} : QList<double>{0.85, 0.05, 0.95, 1.0};
    EXPECT_EQ(after, expected);
}

// A transfer cut short: logged, the four figures back to 0, and the service fetches from the hub.
TEST_P(ModelArchives, ArchiveMissFallsBackToTheService)
{
    // The route announces 1000000 bytes but has only 65536, so bytes are reported and then the
    // transfer fails.
    server.setRoute(GetParam().path, {200, QByteArray(64 * 1024, 'z'), {}, 1'000'000, 16 * 1024, 10});
    auto manager = makeManager(archiveBase());
    RecordLog records(*manager, GetParam().type);
    bool sawBytes = false;
    std::optional<ModelInfo> atServiceStart;
    // Takes the record at the moment the service starts, which is after the failed archive step
    // and before the service has reported anything.
    script().onStart = [&] {
        for (const ModelInfo& v : records.values())
            sawBytes = sawBytes || v.downloadBytesWritten > 0;
        atServiceStart = records.current();
    };
    LogCapture logs;
    test::await(load(*manager));

    EXPECT_TRUE(logs.contains(QString::fromUtf8(GetParam().tryLine)));
    const QString miss = QStringLiteral("[ModelManager] ⚠️ R2 miss for ") +
                         QString::fromUtf8(GetParam().missLabel) + QStringLiteral(" (");
    const QStringList lines = logs.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
        return l.startsWith(miss) && l.endsWith(QStringLiteral(") — falling back to HuggingFace"));
    }));
    EXPECT_TRUE(sawBytes) << "the cut transfer reported progress first";
    // The figures below are read through the optional, so the service must have started.
    ASSERT_TRUE(atServiceStart);
    EXPECT_EQ(atServiceStart->downloadBytesWritten, 0);
    EXPECT_EQ(atServiceStart->downloadTotalBytes, 0);
    EXPECT_EQ(atServiceStart->downloadSpeedBytesPerSec, 0.0);
    EXPECT_EQ(atServiceStart->downloadProgress, 0.0);
    EXPECT_EQ(script().calls, 1);
    EXPECT_EQ(records.current().status, Status::Ready);
    EXPECT_TRUE(present(GetParam().type));
}

// The miss label is not simply the path: speech logs the archive's name, text and vision a plain
// word.
INSTANTIATE_TEST_SUITE_P(
    Models, ModelArchives,
    ::testing::Values(ArchiveCase{"Speech",
                                  Type::Transcription,
                                  "/whisper-small-q5_1.zip",
                                  {{QStringLiteral("small-q5_1/ggml-small-q5_1.bin"), {}}},
                                  "[ModelManager] Whisper: trying R2 for variant small-q5_1",
                                  "whisper-small-q5_1"},
                      ArchiveCase{"Text",
                                  Type::Summarization,
                                  "/qwen3-4b-4bit.zip",
                                  {{QStringLiteral("Qwen3-4B-Q4_K_M.gguf"), {}}},
                                  "[ModelManager] Summarization: trying R2",
                                  "summarization"},
                      ArchiveCase{
                          "Vision",
                          Type::Vision,
                          "/qwen3-vl-4b-4bit.zip",
                          {{QStringLiteral("Qwen3-VL-4B-Instruct-Q4_K_M.gguf"), {}},
                           {QStringLiteral("mmproj-Qwen3-VL-4B-Instruct-F16.gguf"), QByteArray("proj")}},
                          "[ModelManager] Vision: trying R2",
                          "vision"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelLoading, NotFoundArchiveNamesTheStatusInTheLog)
{
    // No route is set, so the server answers 404; the downloader's message goes into the
    // parentheses of the miss line unchanged.
    auto manager = makeManager(archiveBase());
    LogCapture logs;
    test::await(manager->loadSummarizationModelAsync());
    EXPECT_TRUE(
        logs.contains(QStringLiteral("[ModelManager] ⚠️ R2 miss for summarization (Download failed "
                                     "(HTTP 404).) — falling back to HuggingFace")));
    EXPECT_EQ(manager->summarizationModel().status, Status::Ready);
}

TEST_F(ModelLoading, EmptySpeechVariantSkipsTheArchiveSilently)
{
    // Without a variant there is no archive to name, so the step is passed over without a request
    // or log line and the service loads as usual.
    speech.variant.clear();
    auto manager = makeManager(archiveBase());
    LogCapture logs;
    test::await(manager->loadTranscriptionModelAsync());
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_FALSE(logs.lines().join(u'\n').contains(QStringLiteral("R2")));
    EXPECT_EQ(manager->transcriptionModel().status, Status::Ready);
}

// Start-up load and a card's button at once: the second load waits for the first, so there is
// one download, and then finds the files in place.
TEST_F(ModelLoading, TwoLoadsOfOneModelRunOneAfterTheOther)
{
    server.setRoute(
        "/whisper-small-q5_1.zip",
        {200,
         test::makeZip({{QStringLiteral("small-q5_1/ggml-small-q5_1.bin"), QByteArray(64 * 1024, 'w')}}),
         {},
         -1,
         8 * 1024,
         10});
    // If the service gets here without the unpacked file, the archive step did not do its work.
    speech.script.placeFiles = [] {
        if (!ModelPaths::isWhisperDownloaded())
            ADD_FAILURE() << "downloaded by the service";
    };
    // Keeps the first text load inside the loader, which is the window in which an unserialised
    // second load would show.
    text.script.hold = true;
    auto manager = makeManager(archiveBase());

    // Both are started without awaiting, so they compete for the same model.
    auto first = manager->loadSummarizationModelAsync();
    auto second = manager->loadSummarizationModelAsync();
    ASSERT_TRUE(test::waitUntil([&] { return text.script.calls == 1; }));
    // The turns already queued: a second load that did not wait joined the first one's archive
    // request and is in the loader beside it by then.
    QCoreApplication::processEvents();
    EXPECT_EQ(text.script.calls, 1) << "the second load waits";
    text.script.hold = false;
    test::await(std::move(first));
    test::await(std::move(second));
    // The second load is not dropped or merged: it runs after the first, so the loader is called
    // twice but has one load at a time.
    EXPECT_EQ(text.script.calls, 2);
    EXPECT_EQ(text.script.maxRunning, 1);

    // The full sequence begins with speech, so its first load and the single one want the same
    // archive. One request shows that the later load found the files on disk.
    auto a = manager->loadAllModelsAsync();
    auto b = manager->loadTranscriptionModelAsync();
    test::await(std::move(a));
    test::await(std::move(b));
    EXPECT_EQ(server.requestCount("/whisper-small-q5_1.zip"), 1);
    EXPECT_EQ(speech.script.maxRunning, 1);
    EXPECT_EQ(manager->transcriptionModel().status, Status::Ready);
}

// A report posted from a worker thread reaches the record as 0.85 × fraction; once the manager
// is gone such a report is dropped, and the load it belongs to ends without touching anything.
TEST_F(ModelLoading, ArchiveReportsFromAnotherThreadAndAManagerThatWentAway)
{
    // Stored, not deflated: a deflated body of one repeated byte would be shorter than the part
    // the server sends before it hangs, and the archive step would end at once.
    const QByteArray body =
        test::makeZip({{QStringLiteral("Qwen3-4B-Q4_K_M.gguf"), QByteArray(3000, 'q')}}, /*stored=*/true);
    // The server stops after 1000 bytes, so a shorter body would arrive whole and the step would
    // not hang.
    ASSERT_GT(body.size(), 1000);
    // The first 1000 bytes, then the transfer hangs until the test cuts it: the archive step
    // runs for as long as the test needs it.
    server.setRoute("/qwen3-4b-4bit.zip", {200, body, {}, -1, 0, 0, -1, true, 1000});
    auto manager = makeManager(archiveBase());
    auto running = manager->loadSummarizationModelAsync(); // its archive step is load number 1
    // Waits for the real transfer's first report, so that the archive step is running and its load
    // number is current before the handler is used.
    ASSERT_TRUE(
        test::waitUntil([&] { return manager->summarizationModel().downloadTotalBytes == body.size(); }));

    auto handler = manager->archiveProgressHandler(Type::Summarization, 1);
    // Joined at once, so the report has been posted, but the record changes only when the main
    // thread runs its event loop in waitUntil: 0.85 × 0.5 = 0.425.
    std::thread([&] { handler(DownloadProgress{0.5, 1234, 2468, 10.0}); }).join();
    ASSERT_TRUE(test::waitUntil([&] { return manager->summarizationModel().downloadTotalBytes == 2468; }));
    EXPECT_DOUBLE_EQ(manager->summarizationModel().downloadProgress, 0.425);
    EXPECT_EQ(manager->summarizationModel().downloadBytesWritten, 1234);
    EXPECT_EQ(manager->summarizationModel().downloadSpeedBytesPerSec, 10.0);

    // A report of another load number (an archive step that has ended) changes nothing.
    manager->archiveProgressHandler(Type::Summarization, 7)(DownloadProgress{1.0, 1, 1, 1});
    EXPECT_EQ(manager->summarizationModel().downloadTotalBytes, 2468);

    // Posted while the manager still lives and not yet delivered, because no event loop runs
    // between the join and the reset.
    std::thread([&] { handler(DownloadProgress{0.9, 1, 2, 3}); }).join();
    manager.reset(); // the report is still queued for the main thread
    // Gives the queued report its chance to be delivered to the manager that is gone.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    server.setRoute("/qwen3-4b-4bit.zip", {404, "gone"}); // so the transfer is not resumed
    // Ends the hanging transfer; without it the load would wait on and the await below would not
    // return.
    server.dropConnections();
    test::await(std::move(running)); // the transfer ends; the load stops there
    // With the manager gone, the failed archive step must not fall back to the service or write a
    // state file.
    EXPECT_EQ(text.script.calls, 0);
    EXPECT_FALSE(QFile::exists(prefsPath()));
}

TEST_F(ModelLoading, ManagerReleasedDuringAServiceLoad)
{
    // Holds the service in its load so that the manager can be destroyed in the middle of it.
    vision.script.hold = true;
    auto manager = makeManager();
    auto running = manager->loadVisionModelAsync();
    ASSERT_TRUE(test::waitUntil([&] { return vision.script.calls == 1; }));
    vision.script.progressSteps.clear();
    vision.progress = 0.6; // the mirror would read it; it must not outlive the manager
    // The loader lives on in the fixture; the load started by the manager has to notice the loss
    // when it resumes.
    manager.reset();
    vision.script.hold = false;
    // The load still has to be awaited, as play uses the fixture's loader until it returns. It
    // succeeds, yet no state file appears, since no manager is left to record it.
    test::await(std::move(running));
    EXPECT_FALSE(QFile::exists(prefsPath()));
}
