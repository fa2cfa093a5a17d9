// The assistant on the real llama.cpp runtime with the tiny random-weight Qwen3 models: what
// holds for any output (streaming, saving, citations, clean-up, limits), never the words.
#include "AssistantTestSupport.h"
#include "LlamaTextModelRuntime.h"
#include "LocalHttpServer.h"
#include "ModelPaths.h"
#include "ModelRelease.h"
#include "OrblyAgentService.h"
#include "RAGService.h"
#include "TestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

using namespace corvinta;
using namespace std::chrono_literals;
using corvinta::test::fixedCalendar;
using corvinta::test::fixedNow;
using corvinta::test::makeMeeting;

namespace {

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Whether a file is mapped into this process (the model's weights are mapped from their file).
bool isMapped(const QString& path)
{
    const std::string target = QFileInfo(path).canonicalFilePath().toStdString();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() >= target.size() &&
            line.compare(line.size() - target.size(), target.size(), target) == 0)
            return true;
    }
    return false;
}

// The real runtime, whose models hold each generation until the test lets it go. Destroyed on a
// worker, a model first lets the main thread go on (letTheMainThreadGoFirst()), then frees the
// engine's model: a job that still held a copy after reporting its end would unmap the weights
// only after the answer was handed back, every time.
class HeldRuntime : public TextModelRuntime
{
public:
    struct Gate
    {
        std::mutex lock;
        std::condition_variable_any opened;
        bool open = false;
        std::atomic<bool> holding{false};
    };

    explicit HeldRuntime(std::shared_ptr<TextModelRuntime> inner) : m_inner(std::move(inner)) {}

    QCoro::Task<void> fetch(QString modelId, ProgressCallback progress, std::stop_token stop) override
    {
        return m_inner->fetch(modelId, progress, stop);
    }
    QCoro::Task<std::shared_ptr<LoadedTextModel>> load(QString modelId, ProgressCallback progress,
                                                       std::stop_token stop) override
    {
        QCoro::Task<std::shared_ptr<LoadedTextModel>> loading = m_inner->load(modelId, progress, stop);
        std::shared_ptr<LoadedTextModel> model = co_await loading;
        co_return std::make_shared<HeldModel>(std::move(model), gate);
    }
    void open()
    {
        {
            std::lock_guard guard(gate->lock);
            gate->open = true;
        }
        gate->opened.notify_all();
    }

    const std::shared_ptr<Gate> gate = std::make_shared<Gate>();

private:
    class HeldModel : public LoadedTextModel
    {
    public:
        HeldModel(std::shared_ptr<LoadedTextModel> inner, std::shared_ptr<Gate> gate)
            : m_inner(std::move(inner)), m_gate(std::move(gate))
        {
        }
        ~HeldModel() override { EXPECT_TRUE(corvinta::test::letTheMainThreadGoFirst()); }
        GenerationStats generate(const QList<ChatMessage>& messages, const GenerationParameters& params,
                                 const std::function<void(const QString&)>& onChunk,
                                 std::stop_token stop) override
        {
            {
                std::unique_lock guard(m_gate->lock);
                m_gate->holding = true;
                m_gate->opened.wait_until(guard, stop,
                                          std::chrono::steady_clock::now() + std::chrono::minutes(1),
                                          [this] { return m_gate->open; });
                m_gate->holding = false;
            }
            return m_inner->generate(messages, params, onChunk, stop);
        }
        void clearCache() override { m_inner->clearCache(); }

    private:
        std::shared_ptr<LoadedTextModel> m_inner;
        std::shared_ptr<Gate> m_gate;
    };

    std::shared_ptr<TextModelRuntime> m_inner;
};

// Puts a tiny model where the assistant's model lives, as if it had been downloaded.
void installModel(const QString& fixture)
{
    const QString dir = ModelPaths::modelDir(OrblyAgentService::kModelId);
    const QString target = dir + QStringLiteral("/Qwen3-4B-Q4_K_M.gguf");
    QFile::remove(target);
    ASSERT_TRUE(QFile::link(corvinta::test::fixturesDir() + u'/' + fixture, target)) << target.toStdString();
}

} // namespace

class OrblyModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(corvinta::test::fixturesDir() + QStringLiteral("/qwen3-tiny.gguf")));
        installModel(QStringLiteral("qwen3-tiny.gguf"));
    }
    static std::shared_ptr<TextModelRuntime> realRuntime()
    {
        // A hub nobody listens on: the model is present, so nothing may be fetched.
        return std::make_shared<LlamaTextModelRuntime>(QUrl(QStringLiteral("http://127.0.0.1:9")),
                                                       LlamaTextModelRuntime::defaultFilePatterns(),
                                                       corvinta::test::kEngineThreads);
    }
    std::unique_ptr<OrblyAgentService> makeService(OrblyTimings timings = {},
                                                   std::shared_ptr<TextModelRuntime> runtime = realRuntime())
    {
        return std::make_unique<OrblyAgentService>(runtime, m_dir.path(), timings, fixedCalendar());
    }
    QByteArray sessionsFile() const
    {
        QFile file(m_dir.filePath(QStringLiteral("orbly_sessions.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QList<Meeting> m_meetings = {
        makeMeeting(QStringLiteral("Budget review"), fixedNow().addDays(-1),
                    QStringLiteral("We cut the budget by 10%.")),
        makeMeeting(QStringLiteral("Hiring"), fixedNow().addDays(-2),
                    QStringLiteral("Two engineers start in March.")),
    };
};

TEST_F(OrblyModel, AQuestionStreamsAndEndsWithACitedAnswerInTheSessionAndTheFile)
{
    auto service = makeService();
    auto rag = std::make_shared<RAGService>();
    QCoro::waitFor(rag->indexAllAsync(m_meetings));
    QStringList partials;
    bool generatingWhileStreaming = true;
    QObject::connect(service.get(), &OrblyAgentService::streamingResponseChanged, service.get(), [&] {
        if (!service->streamingResponse().isEmpty()) {
            partials.append(service->streamingResponse());
            generatingWhileStreaming = generatingWhileStreaming && service->isGenerating();
        }
    });

    QCoro::waitFor(service->send(QStringLiteral("What happened to the budget?"), m_meetings, rag));

    EXPECT_FALSE(partials.isEmpty());
    EXPECT_TRUE(generatingWhileStreaming);
    EXPECT_FALSE(service->isGenerating());
    EXPECT_TRUE(service->streamingResponse().isEmpty());
    EXPECT_TRUE(service->isModelLoaded());
    const QList<OrblyMessage> conversation = service->conversation();
    ASSERT_EQ(conversation.size(), 2);
    const OrblyMessage& answer = conversation[1];
    EXPECT_EQ(answer.role, OrblyMessage::Role::Assistant);
    EXPECT_FALSE(answer.content.isEmpty());
    EXPECT_FALSE(answer.content.contains(u"<think>"));
    EXPECT_EQ(answer.content, answer.content.trimmed());
    ASSERT_FALSE(answer.sources.isEmpty());
    EXPECT_EQ(answer.sources[0].meetingTitle, QStringLiteral("Budget review"));

    const QJsonArray file = QJsonDocument::fromJson(sessionsFile()).array();
    ASSERT_EQ(file.size(), 1);
    const QJsonArray messages = file[0].toObject()[u"messages"].toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1].toObject()[u"content"].toString(), answer.content);
    EXPECT_EQ(messages[1].toObject()[u"sources"].toArray().size(), answer.sources.size());
}

TEST_F(OrblyModel, AnAnswerThatEndsAtOnceSavesTheFallbackSentenceWithItsCitations)
{
    installModel(QStringLiteral("qwen3-tiny-eot.gguf"));
    auto service = makeService();
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    const OrblyMessage answer = service->conversation().last();
    EXPECT_EQ(answer.content, QStringLiteral("I wasn't able to generate a response. Please try again."));
    EXPECT_FALSE(answer.sources.isEmpty());
}

TEST_F(OrblyModel, OneMeetingStreamsThroughTheCallbackAndWritesNothing)
{
    auto service = makeService();
    QSignalSpy streaming(service.get(), &OrblyAgentService::streamingResponseChanged);
    QStringList tokens;
    std::function<void(const QString&)> onToken = [&](const QString& soFar) { tokens.append(soFar); };
    QString answer;
    auto run = [](OrblyAgentService* s, Meeting m, std::function<void(const QString&)> cb,
                  QString* out) -> QCoro::Task<> {
        QCoro::Task<QString> reply = s->generateForMeeting(QStringLiteral("Summarize"), m, cb);
        *out = co_await reply;
    };
    QCoro::waitFor(run(service.get(), m_meetings[0], onToken, &answer));
    ASSERT_FALSE(tokens.isEmpty());
    EXPECT_EQ(tokens.last().trimmed(), answer);
    EXPECT_EQ(streaming.count(), 0);
    EXPECT_TRUE(sessionsFile().isEmpty());
    EXPECT_TRUE(service->sessions().isEmpty());
    EXPECT_TRUE(service->isModelLoaded());
}

// Reading the weights fills the bar step by step: it never jumps from the start to the end.
TEST_F(OrblyModel, TheLoadReportsProgressWhileItReadsTheWeights)
{
    installModel(QStringLiteral("qwen3-tiny-eot.gguf"));
    auto service = makeService();
    QList<double> progress;
    QObject::connect(service.get(), &OrblyAgentService::modelLoadProgressChanged, service.get(),
                     [&] { progress.append(service->modelLoadProgress()); });
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    ASSERT_TRUE(service->isModelLoaded());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_DOUBLE_EQ(progress.first(), 0.05);
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]) << i;
    // The model is present, so the fetch half ends at once; the load half has steps of its own.
    const auto whileReading = std::count_if(progress.cbegin(), progress.cend(),
                                            [](double value) { return value > 0.5 && value < 0.95; });
    EXPECT_GE(whileReading, 1);
}

TEST_F(OrblyModel, TheIdleUnloadReturnsTheMemory)
{
    installModel(QStringLiteral("qwen3-tiny-eot.gguf")); // a short answer: memory is what counts here
    auto service = makeService(OrblyTimings{300ms, 600s});
    // A first load and unload pays the process's one-time costs (back ends, allocator arenas).
    QCoro::waitFor(service->send(QStringLiteral("warm up"), m_meetings, nullptr));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return !service->isModelLoaded(); }, 60000));
    const long before = residentKb();

    // The loaded state is read when the answer ends, before the idle countdown starts: a slow
    // machine may let the short countdown run out before the send's own wait returns.
    const QString weights = corvinta::test::fixturesDir() + QStringLiteral("/qwen3-tiny-eot.gguf");
    std::weak_ptr<LoadedTextModel> model;
    bool heldAtTheEnd = false;
    bool mappedWhileLoaded = false;
    long loaded = 0;
    QObject::connect(service.get(), &OrblyAgentService::isGeneratingChanged, service.get(), [&] {
        if (service->isGenerating())
            return;
        model = service->modelContainer();
        heldAtTheEnd = !model.expired();
        mappedWhileLoaded = isMapped(weights);
        loaded = residentKb();
    });
    const QString unloaded = QStringLiteral("[OrblyAgent] Model unloaded and memory returned");
    const corvinta::test::ReleaseWatch log({unloaded}, [&](const QString&) { return !isMapped(weights); });
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    ASSERT_NE(loaded, 0) << "the answer never ended";
    ASSERT_TRUE(heldAtTheEnd);
    EXPECT_TRUE(mappedWhileLoaded);
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return !service->isModelLoaded(); }, 60000));
    EXPECT_TRUE(model.expired());
    // The weights were unmapped when the unload said so.
    EXPECT_EQ(log.checkAt(unloaded), true) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(isMapped(weights));
    const long after = residentKb();
    std::printf("resident: %ld kB before, %ld kB loaded, %ld kB after the unload\n", before, loaded, after);
    EXPECT_GT(loaded - before, 10 * 1024);
    EXPECT_LT(after, loaded - 10 * 1024);
}

// An unload while an answer runs leaves the weights to the answer; by the time the answer is
// handed back they are unmapped: nothing of the answer (its job, its coroutines, the load it
// asked for) keeps a copy, even when a worker is the last to let go.
TEST_F(OrblyModel, AnUnloadDuringAnAnswerReturnsTheMemoryWhenTheAnswerEnds)
{
    installModel(QStringLiteral("qwen3-tiny-eot.gguf")); // a short answer: memory is what counts here
    const QString weights = corvinta::test::fixturesDir() + QStringLiteral("/qwen3-tiny-eot.gguf");
    const auto runtime = std::make_shared<HeldRuntime>(realRuntime());
    auto service = makeService({}, runtime);
    bool mappedWhenHandedBack = true;
    auto run = [](OrblyAgentService* s, Meeting m, QString weightsFile, bool* mapped) -> QCoro::Task<> {
        QCoro::Task<QString> reply = s->generateForMeeting(QStringLiteral("Summarize"), m, {});
        co_await reply;
        *mapped = isMapped(weightsFile);
    };
    QCoro::Task<> answer = run(service.get(), m_meetings[0], weights, &mappedWhenHandedBack);
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return runtime->gate->holding.load(); }, 60000));
    service->unloadModel();
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_TRUE(isMapped(weights)) << "the running answer keeps its model";
    runtime->open();
    QCoro::waitFor(answer);
    EXPECT_FALSE(mappedWhenHandedBack);
    EXPECT_FALSE(isMapped(weights));
}

// A load limit that has run out fails before the load starts, however fast the model loads.
TEST_F(OrblyModel, ALoadPastItsTimeLimitSavesOperationTimedOut)
{
    auto service = makeService(OrblyTimings{120s, 0ms});
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    EXPECT_EQ(service->conversation().last().content,
              QStringLiteral("Couldn't load the AI model: Operation timed out."));
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_FALSE(service->isLoadingModel());
}

// A model file that is there but does not load is checked against the hub: a damaged one (of the
// listed size, another digest) is fetched again and the good file loads.
TEST(AssistantRuntimeHub, APresentFileThatDoesNotLoadIsFetchedAgain)
{
    QFile fixture(corvinta::test::fixturesDir() + QStringLiteral("/qwen3-tiny-eot.gguf"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    QByteArray damaged = good;
    damaged.replace(0, 4, "XXXX");
    const QString repo = QStringLiteral("hub/assistant-refetch");
    const QString name = QStringLiteral("m-Q4_K_M.gguf");
    corvinta::test::LocalHttpServer server;
    server.publishRepository(repo, QList<corvinta::test::LocalHttpServer::HubFile>{{name, good}});
    const QString onDisk = ModelPaths::modelDir(repo) + u'/' + name;
    QDir().mkpath(QFileInfo(onDisk).absolutePath());
    {
        QFile local(onDisk);
        ASSERT_TRUE(local.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(local.write(damaged), damaged.size());
    }
    LlamaTextModelRuntime runtime(server.url(), {QStringLiteral("*Q4_K_M.gguf")},
                                  corvinta::test::kEngineThreads);
    test::LogCapture logs;
    std::shared_ptr<LoadedTextModel> model;
    ASSERT_NO_THROW(model = test::await(runtime.load(repo, {}, {})))
        << logs.lines().join(u'\n').toStdString();
    EXPECT_TRUE(model);
    EXPECT_EQ(server.requestCount(corvinta::test::LocalHttpServer::hubFileTarget(repo, name)), 1);
    QFile fetched(onDisk);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), good);
}
