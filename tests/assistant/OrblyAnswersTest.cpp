// The answering paths against a scripted runtime: exact chunk sequences, failures, the model's
// load, sharing and idle release, and which session an answer joins.
#include "AssistantPrompts.h"
#include "AssistantTestSupport.h"
#include "OrblyAgentService.h"
#include "RAGService.h"
#include "TestSupport.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace corvinta;
using namespace std::chrono_literals;
using corvinta::test::fixedCalendar;
using corvinta::test::fixedNow;
using corvinta::test::makeMeeting;
using corvinta::test::ScriptedModel;
using corvinta::test::ScriptedRuntime;
using corvinta::test::waitUntil;

// Gives each test its own temporary directory, scripted runtime and pair of meetings, so sessions
// and load counts never carry over from one test to the next. A test scripts the runtime or its
// model first, makes a service over them, waits for a question's task, then compares the
// conversation, the saved file and what the model recorded.
class OrblyAnswers : public ::testing::Test
{
protected:
    // The service shares the fixture's runtime instead of getting its own, so a test can change
    // the script after the service exists, as the load-failure test does between its two
    // questions. The fixed calendar keeps dates in prompts independent of the machine.
    std::unique_ptr<OrblyAgentService> makeService(OrblyTimings timings = {})
    {
        return std::make_unique<OrblyAgentService>(m_runtime, m_dir.path(), timings, fixedCalendar());
    }
    // Reads the saved sessions back from disk, so a check on it covers what was written and not
    // what the service holds in memory. A missing file gives an empty array, the same as a file
    // that does not parse.
    QJsonArray fileArray() const
    {
        QFile file(m_dir.filePath(QStringLiteral("orbly_sessions.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }
    // Each load hands out this same instance, so its counters and recorded prompts add up over
    // several questions, even across an unload. The runtime's lambda and the caller both keep it
    // alive, so a test that checks when a model is freed must set up its own factory with weak
    // pointers instead.
    std::shared_ptr<ScriptedModel> useModel(QStringList chunks)
    {
        auto model = std::make_shared<ScriptedModel>(std::move(chunks));
        m_runtime->makeModel = [model] { return model; };
        return model;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedRuntime> m_runtime = std::make_shared<ScriptedRuntime>();
    // Only the first meeting mentions the budget, so a question with that word has one clear best
    // match. Dates are counted back from the fixed present, which keeps their age constant.
    QList<Meeting> m_meetings = {
        makeMeeting(QStringLiteral("Budget review"), fixedNow().addDays(-1),
                    QStringLiteral("We cut the budget by 10%.")),
        makeMeeting(QStringLiteral("Hiring"), fixedNow().addDays(-2),
                    QStringLiteral("Two engineers start in March.")),
    };
};

TEST_F(OrblyAnswers, ReasoningSplitAcrossChunksNeverReachesTheScreenOrTheSession)
{
    // Both tags are cut in the middle, so filtering chunk by chunk would miss them; it has to work
    // on the text gathered so far. The second block is never closed, and everything after its
    // opening tag must be dropped too.
    auto model = useModel({QStringLiteral("<thi"), QStringLiteral("nk>plan"), QStringLiteral("</think>"),
                           QStringLiteral("Hel"), QStringLiteral("lo <th"), QStringLiteral("ink>more")});
    auto service = makeService();
    QStringList streamed;
    QList<double> progress;
    QStringList order;
    // The slot reads the property when the signal arrives, so the list holds each published state,
    // including the clearing at the end.
    QObject::connect(service.get(), &OrblyAgentService::streamingResponseChanged, service.get(),
                     [&] { streamed.append(service->streamingResponse()); });
    QObject::connect(service.get(), &OrblyAgentService::modelLoadProgressChanged, service.get(),
                     [&] { progress.append(service->modelLoadProgress()); });
    QObject::connect(service.get(), &OrblyAgentService::isLoadingModelChanged, service.get(), [&] {
        order.append(service->isLoadingModel() ? QStringLiteral("loading") : QStringLiteral("loaded"));
        if (service->isLoadingModel()) {
            EXPECT_EQ(service->conversation().size(), 1); // the question is saved before the load
        }
    });
    QObject::connect(service.get(), &OrblyAgentService::isGeneratingChanged, service.get(), [&] {
        order.append(service->isGenerating() ? QStringLiteral("generating") : QStringLiteral("done"));
    });

    auto rag = std::make_shared<RAGService>();
    // Waiting runs an event loop until the task ends, which lets the worker's results and the
    // signals above arrive on this thread.
    QCoro::waitFor(service->send(QStringLiteral("What about the budget?"), m_meetings, rag));

    // Six chunks give six entries, but not one each. "<thi" is not yet a tag and is shown;
    // "<think>plan" turns the text empty; "</think>" leaves it empty and signals nothing; then
    // come "Hel", "Hello <th" and, once the second tag is complete, "Hello ". The last empty entry
    // is the clearing after the answer.
    EXPECT_EQ(streamed, (QStringList{QStringLiteral("<thi"), QString(), QStringLiteral("Hel"),
                                     QStringLiteral("Hello <th"), QStringLiteral("Hello "), QString()}));
    ASSERT_EQ(progress.size(), 4);
    // The runtime's load (0.5, then 1.0) fills the second half of the bar; the first half is
    // the fetch before it, which this runtime does not need.
    const QList<double> expectedProgress{0.05, 0.725, 0.95, 1.0};
    // The load maps to the range from 0.05 to 0.95: a runtime report of 0.5 is 0.75 of the whole,
    // and 0.05 + 0.9 × 0.75 = 0.725, while a report of 1.0 gives 0.95. The final 1.0 comes only
    // once the load has succeeded. The tolerance absorbs floating-point rounding.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(progress[i], expectedProgress[i], 1e-12);
    // Loading must be over before generating begins; the two flags never overlap within a turn.
    EXPECT_EQ(order, (QStringList{QStringLiteral("loading"), QStringLiteral("loaded"),
                                  QStringLiteral("generating"), QStringLiteral("done")}));
    EXPECT_EQ(m_runtime->lastModelId, QStringLiteral("Qwen/Qwen3-4B-GGUF"));

    const QList<OrblyMessage> conversation = service->conversation();
    ASSERT_EQ(conversation.size(), 2);
    EXPECT_EQ(conversation[1].role, OrblyMessage::Role::Assistant);
    // The stream ended as "Hello " with a trailing space, while the saved answer is trimmed.
    EXPECT_EQ(conversation[1].content, QStringLiteral("Hello"));
    ASSERT_FALSE(conversation[1].sources.isEmpty());
    EXPECT_EQ(conversation[1].sources[0].meetingTitle, QStringLiteral("Budget review"));
    // Question and answer are both on disk by the time the task ends, so no later flush is needed.
    EXPECT_EQ(fileArray()[0].toObject()[u"messages"].toArray().size(), 2);

    // The model got the all-meetings prompt with the prefilled reasoning block.
    ASSERT_EQ(model->received().size(), 1);
    const QList<ChatMessage> sent = model->received()[0];
    // Instructions, notes and question travel together in the first message. The second is the
    // beginning of the assistant's own turn: a reasoning block already opened and closed, which
    // the model continues from.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].content.startsWith(prompts::allMeetingsInstructions() +
                                           QStringLiteral("\n\n---\nMEETING NOTES:\n=== Budget review ===")));
    EXPECT_TRUE(sent[0].content.endsWith(QStringLiteral("\n---\n\nQUESTION: What about the budget?")));
    EXPECT_EQ(sent[1], (ChatMessage{QStringLiteral("assistant"), QStringLiteral("<think>\n\n</think>\n\n")}));
    EXPECT_EQ(model->parameters()[0].maxTokens, 1000);
    EXPECT_FLOAT_EQ(model->parameters()[0].temperature, 0.3f);
    EXPECT_FLOAT_EQ(model->parameters()[0].topP, 0.9f);
    EXPECT_EQ(model->parameters()[0].prefillStepSize, 512);
    EXPECT_EQ(model->parameters()[0].repetitionContextSize, 20);
    // The context size above is set although no penalty is, so the two have to be checked
    // separately.
    EXPECT_FALSE(model->parameters()[0].repetitionPenalty.has_value());
    EXPECT_EQ(model->cacheClears.load(), 1);
    EXPECT_TRUE(service->isModelLoaded());
}

TEST_F(OrblyAnswers, TheSecondQuestionQuotesThePreviousExchange)
{
    // The same model serves both questions, so its recorded prompts can be compared: index 0 is
    // the first question's, index 1 the second's.
    auto model = useModel({QStringLiteral("First answer")});
    auto service = makeService();
    // A null retrieval service is accepted; the meetings are then chosen without an index, and the
    // answer is still generated.
    QCoro::waitFor(service->send(QStringLiteral("First?"), m_meetings, nullptr));
    QCoro::waitFor(service->send(QStringLiteral("Second?"), m_meetings, nullptr));
    ASSERT_EQ(model->received().size(), 2);
    EXPECT_FALSE(model->received()[0][0].content.contains(QStringLiteral("Previous exchange")));
    // The quoted exchange stands between the instructions and the notes. Matching the three parts
    // as one string also checks their order and the blank lines between them.
    EXPECT_TRUE(model->received()[1][0].content.contains(
        prompts::allMeetingsInstructions() +
        QStringLiteral("\nPrevious exchange:\nUser: First?\nOrbly: First answer\n\n---\nMEETING NOTES:\n")));
    EXPECT_EQ(m_runtime->loads.load(), 1); // the model stays loaded between questions
}

TEST_F(OrblyAnswers, OnlyReasoningSavesTheFallbackSentenceWithCitations)
{
    // Without the reasoning, only two spaces and a line break remain. Text that is blank after
    // trimming counts as no answer, so the fallback sentence is saved in its place.
    useModel({QStringLiteral("<think>hmm</think>"), QStringLiteral("  \n")});
    auto service = makeService();
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    const OrblyMessage answer = service->conversation().last();
    EXPECT_EQ(answer.content, QStringLiteral("I wasn't able to generate a response. Please try again."));
    // The model did run over the chosen meetings, so their citations stay, unlike after a failure.
    EXPECT_FALSE(answer.sources.isEmpty());
}

TEST_F(OrblyAnswers, NoMeetingNotesSayTheyAreMissingAndCiteNothing)
{
    auto model = useModel({QStringLiteral("Nothing found.")});
    auto service = makeService();
    // An empty list of meetings does not cut the turn short: the model is still asked, with a
    // placeholder line where the notes would be.
    QCoro::waitFor(service->send(QStringLiteral("anything"), {}, nullptr));
    EXPECT_TRUE(model->received()[0][0].content.contains(QStringLiteral(
        "MEETING NOTES:\n(No relevant meeting notes found for this question.)\n---\n\nQUESTION: anything")));
    EXPECT_TRUE(service->conversation().last().sources.isEmpty());
}

TEST_F(OrblyAnswers, AGenerationFailureIsSavedAsASentence)
{
    auto model = useModel({});
    // The model throws this text. The chat path catches it and saves it behind a fixed prefix, so
    // the task itself ends normally and the wait below does not throw.
    model->failWith = "the context is full";
    auto service = makeService();
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    const OrblyMessage answer = service->conversation().last();
    EXPECT_EQ(answer.content, QStringLiteral("Something went wrong: the context is full"));
    EXPECT_TRUE(answer.sources.isEmpty());
    // A failure must leave the same state behind as a finished answer: flag down, stream empty and
    // the model's cache cleared once. Otherwise the view would keep showing an answer in progress.
    EXPECT_FALSE(service->isGenerating());
    EXPECT_TRUE(service->streamingResponse().isEmpty());
    EXPECT_EQ(model->cacheClears.load(), 1);
}

TEST_F(OrblyAnswers, ALoadFailureIsSavedAndTheNextQuestionTriesAgain)
{
    m_runtime->failWith = "the model file is damaged";
    auto service = makeService();
    // Watches that a failed load never raises the generating flag, not even briefly; reading the
    // flag afterwards would miss that.
    QSignalSpy generating(service.get(), &OrblyAgentService::isGeneratingChanged);
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    EXPECT_EQ(service->conversation().last().content,
              QStringLiteral("Couldn't load the AI model: the model file is damaged"));
    EXPECT_EQ(generating.count(), 0);
    EXPECT_FALSE(service->isLoadingModel());
    EXPECT_DOUBLE_EQ(service->modelLoadProgress(), 0.95); // stays where the load got to
    m_runtime->failWith.reset();
    QCoro::waitFor(service->send(QStringLiteral("again"), m_meetings, nullptr));
    // The failed load is not remembered as a result: the second question starts a new one, which
    // makes two in total.
    EXPECT_EQ(m_runtime->loads.load(), 2);
    // No model was set in this test, so the answer comes from the runtime's default chunks, which
    // add up to "Hello".
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("Hello"));
}

// The loads here never end on their own: the limit always expires first, on any machine.
TEST_F(OrblyAnswers, ALoadPastItsTimeLimitIsCancelledAndSavedAsTimedOut)
{
    m_runtime->holdLoad = true;
    // The first value is the idle time before an unload, the second the time limit for a load.
    // Here the limit is 30 ms, and the idle time is long enough to stay out of the way.
    auto service = makeService(OrblyTimings{120s, 30ms});
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    EXPECT_TRUE(m_runtime->sawStop); // the load stopped when asked
    EXPECT_EQ(service->conversation().last().content,
              QStringLiteral("Couldn't load the AI model: Operation timed out."));
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_FALSE(service->isLoadingModel());

    // A load that ignores the request delays the error until it ends, and its model is dropped.
    m_runtime->honourCancel = false;
    // Must be cleared before the next question. The flag is still set from the first half, and the
    // wait below would otherwise pass before the second load had been asked to stop.
    m_runtime->sawStop = false;
    // Weak pointers let the test see whether a late model is really let go; a strong one would
    // keep it alive by itself.
    QList<std::weak_ptr<ScriptedModel>> made;
    m_runtime->makeModel = [this, &made] {
        auto model = std::make_shared<ScriptedModel>(m_runtime->chunks);
        made << model;
        return model;
    };
    // The task is kept and not waited for yet. This load ends only when the test releases it
    // further down, so waiting here would never return.
    QCoro::Task<> again = service->send(QStringLiteral("again"), m_meetings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return m_runtime->sawStop; }, 60000));
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("again")); // no error yet
    EXPECT_TRUE(service->isLoadingModel());
    // The load now ends and delivers a model, yet the outcome is still the timeout: a result that
    // arrives after the limit is not put to use.
    m_runtime->loadReleased = true;
    QCoro::waitFor(again);
    EXPECT_EQ(service->conversation().last().content,
              QStringLiteral("Couldn't load the AI model: Operation timed out."));
    EXPECT_FALSE(service->isModelLoaded());
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0].expired());
}

TEST_F(OrblyAnswers, ALoadWithoutModelOrErrorEndsQuietly)
{
    // The load ends without a model and without throwing. The chat then keeps just the question
    // and adds no sentence, while the one-meeting path has to tell its caller and throws.
    m_runtime->loadsNothing = true;
    auto service = makeService();
    QCoro::waitFor(service->send(QStringLiteral("budget"), m_meetings, nullptr));
    EXPECT_EQ(service->conversation().size(), 1);
    bool threw = false;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, while captures stay in the lambda object and would dangle if the
    // coroutine outlived it.
    auto run = [](OrblyAgentService* s, Meeting m, bool* flag) -> QCoro::Task<> {
        try {
            QCoro::Task<QString> answer = s->generateForMeeting(QStringLiteral("q"), m, {});
            co_await answer;
        } catch (const OrblyAgentService::MeetingScopeError& e) {
            *flag = QString::fromUtf8(e.what()) == QStringLiteral("AI model is not loaded.");
        }
    };
    // Only the one expected exception type is caught. Another type would pass through the task to
    // this wait and fail the test instead of being mistaken for the expected one.
    QCoro::waitFor(run(service.get(), m_meetings[0], &threw));
    EXPECT_TRUE(threw);
}

// ---- which session an answer joins ----

class AnswerSession : public OrblyAnswers, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AnswerSession, TheAnswerJoinsTheSessionOfItsQuestion)
{
    // Turned into a string because comparing the raw parameter with a literal would compare
    // addresses, not text.
    const std::string action = GetParam();
    auto model = useModel({QStringLiteral("Slow "), QStringLiteral("answer")});
    auto service = makeService();
    // Loads the model and fills a first session, so that the tested answer has another place it
    // could wrongly end up.
    QCoro::waitFor(service->send(QStringLiteral("Warm-up"), m_meetings, nullptr)); // session "other"
    const QUuid other = service->activeSessionId();
    service->createNewSession();
    const QUuid asked = service->activeSessionId();

    // The answer holds after its first chunk until the action is done.
    model->waitForStopAfter = model->delivered.load() + 1;
    // The count of delivered chunks runs on across answers: the warm-up delivered 2, so the hold
    // is set at 3, which is the first chunk of this answer.
    QCoro::Task<> task = service->send(QStringLiteral("Question"), m_meetings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return model->holding.load(); }, 60000));
    ASSERT_TRUE(service->isGenerating());
    QUuid expectedActive;
    if (action == "switch") {
        service->loadSession(other);
        expectedActive = other;
    } else if (action == "new") {
        service->createNewSession();
        expectedActive = service->activeSessionId();
    } else {
        // Deleting the active session makes the remaining one active while the answer is still
        // being written.
        service->deleteSession(asked);
        expectedActive = other;
    }
    model->release();
    QCoro::waitFor(task);

    EXPECT_EQ(service->activeSessionId(), expectedActive);
    // Looks a session up by its id, since positions in the list change when an answer is saved.
    // Returns a copy, or nothing if the session is gone.
    const auto find = [&](const QUuid& id) -> std::optional<ConversationSession> {
        for (const ConversationSession& session : service->sessions()) {
            if (session.id == id)
                return session;
        }
        return std::nullopt;
    };
    const std::optional<ConversationSession> otherSession = find(other);
    ASSERT_TRUE(otherSession);
    EXPECT_EQ(otherSession->messages.size(), 2); // the warm-up pair only
    const QByteArray file = QJsonDocument(fileArray()).toJson();
    if (action == "delete") {
        // An answer whose session was deleted is dropped. It must neither bring the session back
        // nor move to the one that is active now.
        EXPECT_FALSE(find(asked).has_value());
        EXPECT_EQ(file.count("Slow answer"), 1); // the warm-up's answer only
        EXPECT_FALSE(file.contains("Question"));
    } else {
        const std::optional<ConversationSession> askedSession = find(asked);
        ASSERT_TRUE(askedSession);
        ASSERT_EQ(askedSession->messages.size(), 2);
        EXPECT_EQ(askedSession->messages[0].content, QStringLiteral("Question"));
        EXPECT_EQ(askedSession->messages[1].content, QStringLiteral("Slow answer"));
        // Saving the answer moves its session ahead of the others, even ahead of the newer empty
        // one in the "new" case, and does so without making it active.
        EXPECT_EQ(service->sessions().first().id, asked); // moved to the front
        // One copy from the warm-up and one from the question; a third would mean the answer had
        // been saved twice.
        EXPECT_EQ(file.count("Slow answer"), 2);
    }
    if (action == "new") {
        const std::optional<ConversationSession> fresh = find(expectedActive);
        ASSERT_TRUE(fresh);
        // The new session was active when the answer ended, so an answer that followed the active
        // session would show up here.
        EXPECT_TRUE(fresh->messages.isEmpty());
    }
    EXPECT_FALSE(service->isGenerating());
}

// The parameter becomes the last part of the test's name, so a failure shows which action caused
// it. Such names may hold only letters, digits and underscores, and must be unique.
INSTANTIATE_TEST_SUITE_P(Actions, AnswerSession, ::testing::Values("switch", "new", "delete"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(OrblyAnswers, TheSelectionReadsTheConversationAsItWasWhenAsked)
{
    // The retrieval search waits at a gate until the test has switched to a new session, so
    // the selection runs after the switch; it must still see the conversation of the question.
    class GatedEmbedding : public SentenceEmbedding
    {
    public:
        GatedEmbedding(std::shared_ptr<std::atomic<bool>> closed, std::shared_ptr<QSemaphore> gate)
            : m_closed(std::move(closed)), m_gate(std::move(gate))
        {
        }
        std::optional<QList<double>> vector(const QString&) override
        {
            // The flag lets calls through while the index is being built and stops them only once
            // the test has closed it.
            if (m_closed->load())
                m_gate->acquire();
            return std::nullopt;
        }
        std::shared_ptr<std::atomic<bool>> m_closed;
        std::shared_ptr<QSemaphore> m_gate;
    };
    auto closed = std::make_shared<std::atomic<bool>>(false);
    // Starts with no permits, so the first search after closing blocks until the test releases
    // some.
    auto gate = std::make_shared<QSemaphore>(0);
    auto rag = std::make_shared<RAGService>(
        [closed, gate] { return std::make_unique<GatedEmbedding>(closed, gate); });
    // Only the vendor call scores above zero for these questions, unless cited.
    const QList<Meeting> meetings = {
        makeMeeting(QStringLiteral("Standup"), fixedNow().addDays(-50), std::nullopt,
                    {QStringLiteral("status")}),
        makeMeeting(QStringLiteral("Vendor call"), fixedNow().addDays(-70), QStringLiteral("Prices.")),
    };
    // The index must be built while the gate is open. Closed, the embedding would wait for permits
    // that are released only later in this same function, and the test would hang.
    QCoro::waitFor(rag->indexAllAsync(meetings));

    auto model = useModel({QStringLiteral("From the vendor call.")});
    auto service = makeService();
    // A first answer that cited the old vendor call.
    QCoro::waitFor(service->send(QStringLiteral("vendor"), meetings, rag));
    // The rest depends on this citation: the second question can only reach the vendor call with
    // its help if the first answer really cited it.
    ASSERT_EQ(service->conversation().last().sources.first().meetingTitle, QStringLiteral("Vendor call"));

    closed->store(true);
    // By the time this returns, the question has been saved in the session that is active now, and
    // the search is held back by the gate. That leaves room to switch sessions before the
    // selection runs.
    QCoro::Task<> task = service->send(QStringLiteral("and then?"), meetings, rag);
    service->createNewSession();
    // Far more permits than the search asks for, so no later call to the embedding blocks either.
    gate->release(1000);
    QCoro::waitFor(task);

    // The previous answer's citation added 15: the conversation read was the asking session's.
    const QList<OrblyMessage> asked = service->sessions()[0].messages;
    // Two exchanges make four messages, with the second answer at index 3. The asking session is
    // first in the list because its answer was just saved.
    ASSERT_EQ(asked.size(), 4);
    ASSERT_EQ(asked[3].sources.size(), 1);
    EXPECT_EQ(asked[3].sources[0].meetingTitle, QStringLiteral("Vendor call"));
    // The 15 for being cited plus at least 1 that the meeting earns by other means. Had the
    // selection read the new, empty session, there would have been no citation to add the 15.
    EXPECT_GE(asked[3].sources[0].score, 16.0);
    const QString prompt = model->received().last()[0].content;
    EXPECT_TRUE(
        prompt.contains(QStringLiteral("\nPrevious exchange:\nUser: vendor\nOrbly: From the vendor call.")));
}

TEST_F(OrblyAnswers, TheIndexLivesUntilTheSearchThatUsesItHasRun)
{
    // The search waits inside the embedding while the test lets go of its index.
    class GateEmbedding : public SentenceEmbedding
    {
    public:
        GateEmbedding(std::shared_ptr<QSemaphore> entered, std::shared_ptr<QSemaphore> gate)
            : m_entered(std::move(entered)), m_gate(std::move(gate))
        {
        }
        std::optional<QList<double>> vector(const QString&) override
        {
            // Tells the test that the search has arrived, then waits for it. The order matters:
            // waiting first would leave both sides blocked.
            m_entered->release();
            m_gate->acquire();
            return std::nullopt;
        }
        std::shared_ptr<QSemaphore> m_entered;
        std::shared_ptr<QSemaphore> m_gate;
    };
    auto entered = std::make_shared<QSemaphore>(0);
    auto gate = std::make_shared<QSemaphore>(0);
    auto rag = std::make_shared<RAGService>([=] { return std::make_unique<GateEmbedding>(entered, gate); });
    const std::weak_ptr<RAGService> watched = rag;
    useModel({QStringLiteral("Answer.")});
    auto service = makeService();
    {
        // Moving the pointer gives up the test's only strong reference, so from here on the index
        // lives just as long as the question's own work holds it.
        QCoro::Task<> task = service->send(QStringLiteral("budget"), m_meetings, std::move(rag));
        // Blocks the main thread without running its event loop. It returns only because the
        // search runs on another thread and gets there without help from this one.
        entered->acquire(); // the worker's search runs
        EXPECT_FALSE(watched.expired());
        gate->release(100);
        // The task is moved into the wait, and the block ends right after it, so no finished
        // coroutine is left that could still hold the index when the check below runs.
        QCoro::waitFor(std::move(task));
    }
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("Answer."));
}

// ---- one question at a time, and its stop ----

// The guard is the service's own: a second question while the first is on its way adds
// nothing, whoever asks it; the flag covers the whole turn, from the question to the answer.
TEST_F(OrblyAnswers, ASecondQuestionWhileOneIsAnsweredIsRefused)
{
    auto model = useModel({QStringLiteral("One "), QStringLiteral("answer")});
    // Keeps the first answer open after "One ", so that the later question surely falls in the
    // middle of it.
    model->waitForStopAfter = 1;
    auto service = makeService();
    QStringList turns;
    QObject::connect(service.get(), &OrblyAgentService::isAnsweringChanged, service.get(), [&] {
        turns.append(service->isAnswering() ? QStringLiteral("asked") : QStringLiteral("ended"));
    });
    QCoro::Task<> first = service->send(QStringLiteral("First?"), m_meetings, nullptr);
    // The flag is up as soon as the call returns, before the event loop has run, so there is no
    // gap in which another question could slip in.
    EXPECT_TRUE(service->isAnswering());
    // This wait ends although the first answer is still open: a refused question returns at once
    // and is not queued.
    QCoro::waitFor(service->send(QStringLiteral("Too early"), m_meetings, nullptr));
    ASSERT_TRUE(waitUntil([&] { return model->holding.load(); }, 60000));
    QCoro::waitFor(service->send(QStringLiteral("Mid-answer"), m_meetings, nullptr));
    EXPECT_EQ(service->conversation().size(), 1);
    model->release();
    QCoro::waitFor(first);
    EXPECT_FALSE(service->isAnswering());
    ASSERT_EQ(service->conversation().size(), 2);
    EXPECT_EQ(service->conversation()[1].content, QStringLiteral("One answer"));
    // A refused question must not touch the flag. If it did, its end would look like the end of
    // the first turn and add further entries here.
    EXPECT_EQ(turns, QStringList({QStringLiteral("asked"), QStringLiteral("ended")}));
    EXPECT_EQ(model->received().size(), 1);
}

struct StopCase
{
    // Used as the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    int stopAfterChunks; // -1: before the answer begins
    const char* kept;    // the answer saved, "" for none
};

class AnswerStop : public OrblyAnswers, public ::testing::WithParamInterface<StopCase>
{
};

// A stop before the answer ends the turn without loading the model or answering; a stop
// during it keeps the text written so far (none written: no answer at all, not the retry
// sentence). Either way every flag of the turn is down and the model is free again.
TEST_P(AnswerStop, AStoppedQuestionEndsItsTurn)
{
    const StopCase c = GetParam();
    auto model = useModel({QStringLiteral("Par"), QStringLiteral("tial "), QStringLiteral("answer")});
    // With -1 no hold is set, since the model is never reached. With 0 it holds before its first
    // chunk, and with 2 after "Par" and "tial ".
    if (c.stopAfterChunks >= 0)
        model->waitForStopAfter = c.stopAfterChunks;
    auto service = makeService();
    std::stop_source stop;
    // The question runs up to its first suspension inside this call, so a stop requested on the
    // next lines finds it saved but not yet answered.
    QCoro::Task<> task = service->send(QStringLiteral("Question"), m_meetings, nullptr, stop.get_token());
    if (c.stopAfterChunks < 0)
        stop.request_stop();
    else
        ASSERT_TRUE(waitUntil([&] { return model->holding.load(); }, 60000));
    // For the first case this is a second request, which has no effect on a source that was
    // already stopped. For the others it is the one that ends the hold.
    stop.request_stop();
    QCoro::waitFor(task);
    EXPECT_FALSE(service->isAnswering());
    EXPECT_FALSE(service->isGenerating());
    EXPECT_TRUE(service->streamingResponse().isEmpty());
    EXPECT_EQ(model->running.load(), 0);
    // The loads tell the cases apart: a stop that comes early enough prevents the load altogether,
    // and the later ones find the model already loaded.
    EXPECT_EQ(m_runtime->loads.load(), c.stopAfterChunks < 0 ? 0 : 1);
    const QList<OrblyMessage> conversation = service->conversation();
    // The question stays in each case. An answer joins it only if some text was written: "Par" and
    // "tial " are saved trimmed, as "Partial".
    ASSERT_EQ(conversation.size(), std::string(c.kept).empty() ? 1 : 2);
    if (conversation.size() == 2) {
        EXPECT_EQ(conversation[1].content, QString::fromUtf8(c.kept));
    }
    // The next question is taken and answered whole.
    model->waitForStopAfter.reset();
    QCoro::waitFor(service->send(QStringLiteral("Again"), m_meetings, nullptr));
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("Partial answer"));
}

INSTANTIATE_TEST_SUITE_P(Stops, AnswerStop,
                         ::testing::Values(StopCase{"beforeTheAnswer", -1, ""},
                                           StopCase{"beforeItsFirstText", 0, ""},
                                           StopCase{"midAnswer", 2, "Partial"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the model's lifetime ----

TEST_F(OrblyAnswers, TwoRequestsWithoutAModelShareOneLoad)
{
    // Long enough for the second request to arrive while the first one's load is still running;
    // with an instant load the test could pass without any sharing.
    m_runtime->loadDelay = 150ms;
    auto service = makeService();
    QString meetingAnswer;
    auto askMeeting = [](OrblyAgentService* s, Meeting m, QString* out) -> QCoro::Task<> {
        QCoro::Task<QString> answer = s->generateForMeeting(QStringLiteral("Summarize"), m, {});
        *out = co_await answer;
    };
    // Both requests are started before either is waited for, so neither sees a finished model when
    // it asks.
    QCoro::Task<> chat = service->send(QStringLiteral("budget"), m_meetings, nullptr);
    QCoro::Task<> panel = askMeeting(service.get(), m_meetings[1], &meetingAnswer);
    QCoro::waitFor(chat);
    QCoro::waitFor(panel);
    EXPECT_EQ(m_runtime->loads.load(), 1);
    EXPECT_EQ(meetingAnswer, QStringLiteral("Hello"));
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("Hello"));
}

// Models the runtime makes, each watched through a weak pointer.
std::function<std::shared_ptr<LoadedTextModel>()> watchedModels(ScriptedRuntime& runtime,
                                                                QList<std::weak_ptr<ScriptedModel>>* made)
{
    // The runtime and the list are held by reference and by pointer, so both must outlive the last
    // load. The chunks are read at each load, so a change to them applies to the next model made.
    return [&runtime, made] {
        auto model = std::make_shared<ScriptedModel>(runtime.chunks);
        *made << model;
        return model;
    };
}

// Whether the first model made holds its answer now.
bool firstIsHolding(const QList<std::weak_ptr<ScriptedModel>>& made)
{
    // The list stays empty until the load has made its model, so polling may begin before that.
    if (made.isEmpty())
        return false;
    // The lock keeps the model alive only for this check; once it has been freed the pointer is
    // null and the answer is no.
    const std::shared_ptr<ScriptedModel> model = made.first().lock();
    return model != nullptr && model->holding.load();
}

// Fires once, `interval` from now, and tells whether it has.
struct Reference
{
    explicit Reference(std::chrono::milliseconds interval)
    {
        timer.setSingleShot(true);
        // The default timer type may be off by a few percent, which would blur the comparison with
        // the idle time.
        timer.setTimerType(Qt::PreciseTimer);
        // The slot keeps the address of this object, so it must stay where it was made. It fires
        // only while the event loop runs, which the waits in the tests see to.
        QObject::connect(&timer, &QTimer::timeout, [this] { fired = true; });
        timer.start(interval);
    }
    QTimer timer;
    bool fired = false;
};

// The countdown runs from the end of the last answer. A question stops it: an answer held for
// twice the idle time after the first answer's end keeps the model (a countdown still running
// would have fired before the reference timer of twice its length); after that answer the
// countdown runs again and releases the model.
TEST_F(OrblyAnswers, TheIdleUnloadReleasesTheModelAndAQuestionRestartsTheCountdown)
{
    constexpr auto idle = 200ms;
    QList<std::weak_ptr<ScriptedModel>> made;
    m_runtime->makeModel = watchedModels(*m_runtime, &made);
    // The load limit of ten minutes keeps a slow machine from failing the load, so only the idle
    // time matters here.
    auto service = makeService(OrblyTimings{idle, 600s});
    QCoro::waitFor(service->send(QStringLiteral("one"), m_meetings, nullptr));
    ASSERT_TRUE(service->isModelLoaded());
    ASSERT_EQ(made.size(), 1);
    // A strong hold is needed to script the next answer. It also keeps the model alive by itself,
    // so it has to be given up before checking that the model is freed.
    std::shared_ptr<ScriptedModel> first = made[0].lock();
    ASSERT_TRUE(first);
    first->waitForStopAfter = first->delivered.load(); // the next answer holds before its first chunk

    // Started after the first answer's end, so its 400 ms run out well after the 200 ms countdown
    // that began there would have.
    Reference pastTheFirstCountdown(2 * idle);
    QCoro::Task<> two = service->send(QStringLiteral("two"), m_meetings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pastTheFirstCountdown.fired && first->holding.load(); }, 60000));
    EXPECT_TRUE(service->isModelLoaded()) << "the question did not stop the countdown";
    first->release();
    QCoro::waitFor(two);
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("Hello"));
    EXPECT_TRUE(service->isModelLoaded());

    // The countdown from the second answer's end releases the model, and nothing else holds it.
    const std::weak_ptr<ScriptedModel> watched = first;
    first.reset(); // the test's own hold
    EXPECT_TRUE(waitUntil([&] { return !service->isModelLoaded(); }, 60000));
    EXPECT_TRUE(watched.expired());
    // The second question still used the first load; only the question after the unload makes it
    // two.
    EXPECT_EQ(m_runtime->loads.load(), 1);
    QCoro::waitFor(service->send(QStringLiteral("three"), m_meetings, nullptr));
    EXPECT_EQ(m_runtime->loads.load(), 2);
}

// The answer is held for ten times the idle time; no unload comes while it runs, and the one
// after it frees the model.
TEST_F(OrblyAnswers, TheIdleUnloadWaitsForTheRunningAnswer)
{
    constexpr auto idle = 30ms;
    m_runtime->chunks = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QList<std::weak_ptr<ScriptedModel>> made;
    m_runtime->makeModel = [this, &made] {
        auto model = std::make_shared<ScriptedModel>(m_runtime->chunks);
        model->waitForStopAfter = 1;
        made << model;
        return model;
    };
    auto service = makeService(OrblyTimings{idle, 600s});
    bool unloadedDuringTheAnswer = false;
    // Watches each change of the model as it happens, since an unload followed by a reload during
    // the answer would not show in a check at the end.
    QObject::connect(service.get(), &OrblyAgentService::modelContainerChanged, service.get(), [&] {
        if (!service->isModelLoaded() && service->isGenerating())
            unloadedDuringTheAnswer = true;
    });
    QCoro::Task<> task = service->send(QStringLiteral("long"), m_meetings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return firstIsHolding(made); }, 60000));
    // Started only once the answer is holding, so its whole 300 ms fall within the running answer.
    Reference longPastTheIdleTime(10 * idle);
    ASSERT_TRUE(waitUntil([&] { return longPastTheIdleTime.fired; }, 60000));
    EXPECT_TRUE(service->isModelLoaded());
    // The lock is a temporary that ends with this line, so the test itself does not keep the model
    // alive for the check at the end.
    made[0].lock()->release();
    QCoro::waitFor(task);
    EXPECT_FALSE(unloadedDuringTheAnswer);
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("abcd"));
    ASSERT_TRUE(waitUntil([&] { return !service->isModelLoaded(); }, 60000)); // the idle unload ran after it
    EXPECT_TRUE(made[0].expired());
}

// An unload while an answer runs leaves the model to the answer, which frees it when it ends:
// by the time the answer is handed back nothing holds it (not the job, not a coroutine of the
// answer), even when the job's worker is the last to let go.
TEST_F(OrblyAnswers, AnUnloadDuringAnAnswerFreesTheModelWhenTheAnswerEnds)
{
    m_runtime->chunks = {QStringLiteral("a"), QStringLiteral("b")};
    QList<std::weak_ptr<ScriptedModel>> made;
    m_runtime->makeModel = [this, &made] {
        auto model = std::make_shared<ScriptedModel>(m_runtime->chunks);
        model->waitForStopAfter = 1;
        made << model;
        return model;
    };
    auto service = makeService();
    test::LogCapture log;
    bool freedWhenHandedBack = false;
    QString answer;
    auto run = [](OrblyAgentService* s, Meeting m, QList<std::weak_ptr<ScriptedModel>>* models, bool* freed,
                  QString* out) -> QCoro::Task<> {
        // The reply's task is still in scope when the model is checked after it, so even its
        // finished coroutine must not hold the model any longer.
        QCoro::Task<QString> reply = s->generateForMeeting(QStringLiteral("q"), m, {});
        *out = co_await reply;
        *freed = models->size() == 1 && models->first().expired();
    };
    QCoro::Task<> task = run(service.get(), m_meetings[0], &made, &freedWhenHandedBack, &answer);
    ASSERT_TRUE(waitUntil([&] { return firstIsHolding(made); }, 60000));
    // The service gives up its own hold at once and reports no model, while the answer goes on
    // with the hold it has.
    service->unloadModel();
    EXPECT_FALSE(service->isModelLoaded());
    EXPECT_FALSE(made[0].expired()) << "the running answer keeps its model";
    EXPECT_TRUE(log.contains(
        QStringLiteral("[OrblyAgent] Model unloaded; its memory returns when the running answer ends")));
    // The answer can still finish whole, as "ab": the unload neither stops it nor cuts it short.
    made[0].lock()->release();
    QCoro::waitFor(task);
    EXPECT_EQ(answer, QStringLiteral("ab"));
    EXPECT_TRUE(freedWhenHandedBack);

    // With no answer running, the unload itself frees the next model.
    ASSERT_TRUE(QCoro::waitFor(service->loadModelIfNeeded()));
    // The load after the unload made a second model and did not pick up the first again.
    ASSERT_EQ(made.size(), 2);
    service->unloadModel();
    // Checked without another turn of the event loop, so the model must be gone by the time the
    // unload returns.
    EXPECT_TRUE(made[1].expired());
    EXPECT_TRUE(log.contains(QStringLiteral("[OrblyAgent] Model unloaded and memory returned")));
}

// Destroying the service stops the answer held after its first chunk: only the stop ends it.
TEST_F(OrblyAnswers, DestroyingTheServiceStopsARunningAnswer)
{
    // The test holds this model itself, so its counters can still be read after the service is
    // gone.
    auto model = useModel({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    model->waitForStopAfter = 1;
    auto service = makeService();
    QCoro::Task<> task = service->send(QStringLiteral("q"), m_meetings, nullptr);
    ASSERT_TRUE(waitUntil([&] { return model->holding.load(); }, 60000));
    service.reset();
    // Both are checked right after the service is destroyed, so its destructor must not return
    // while the answer is still running on its worker.
    EXPECT_FALSE(model->holding.load());
    EXPECT_EQ(model->running.load(), 0);
    // The question's task outlives the service and must still come to an end, without reaching
    // back into the destroyed object.
    QCoro::waitFor(task);
    EXPECT_EQ(model->delivered.load(), 1);
}

// ---- the one-meeting path ----

TEST_F(OrblyAnswers, OneMeetingStreamsThroughTheCallbackAndWritesNothing)
{
    auto model = useModel({QStringLiteral("<think>x</think>"), QStringLiteral("Key "),
                           QStringLiteral("points"), QStringLiteral(" <think>tail")});
    auto service = makeService();
    QSignalSpy streaming(service.get(), &OrblyAgentService::streamingResponseChanged);
    QSignalSpy generating(service.get(), &OrblyAgentService::isGeneratingChanged);
    QSignalSpy sessions(service.get(), &OrblyAgentService::sessionsChanged);

    QStringList tokens;
    bool onMainThread = true;
    // The callback gets the whole text so far, not the newest piece, so a caller can replace what
    // it shows instead of adding to it.
    std::function<void(const QString&)> onToken = [&](const QString& soFar) {
        tokens.append(soFar);
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    };
    QString answer;
    auto run = [](OrblyAgentService* s, Meeting m, std::function<void(const QString&)> cb,
                  QString* out) -> QCoro::Task<> {
        QCoro::Task<QString> answer = s->generateForMeeting(QStringLiteral("Summarize"), m, cb);
        *out = co_await answer;
    };
    QCoro::waitFor(run(service.get(), m_meetings[0], onToken, &answer));

    // One call per chunk here: the finished reasoning block gives an empty text, then the answer
    // grows, and the unclosed block at the end leaves "Key points " with its space. Only the
    // returned answer is trimmed.
    EXPECT_EQ(tokens, (QStringList{QString(), QStringLiteral("Key "), QStringLiteral("Key points"),
                                   QStringLiteral("Key points ")}));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(answer, QStringLiteral("Key points"));
    // This path stays apart from the chat: it sends none of the chat's signals and writes no
    // session file, so a meeting's panel cannot disturb a conversation.
    EXPECT_EQ(streaming.count(), 0);
    EXPECT_EQ(generating.count(), 0);
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("orbly_sessions.json"))));
    EXPECT_TRUE(service->isModelLoaded());

    const QList<ChatMessage> sent = model->received()[0];
    EXPECT_EQ(sent[0].content, prompts::oneMeetingInstructions() +
                                   MeetingContextBuilder(fixedCalendar()).buildMeetingContext(m_meetings[0]) +
                                   QStringLiteral("\n---\n\nQUESTION: Summarize"));
    // The one-meeting answer may be longer than the chat's, which is limited to 1000.
    EXPECT_EQ(model->parameters()[0].maxTokens, 1200);
    EXPECT_EQ(model->cacheClears.load(), 1);
}

TEST_F(OrblyAnswers, OneMeetingFailuresGoToTheCaller)
{
    auto model = useModel({});
    model->failWith = "decode failed";
    auto service = makeService();
    QString error;
    auto run = [](OrblyAgentService* s, Meeting m, QString* out) -> QCoro::Task<> {
        try {
            QCoro::Task<QString> answer = s->generateForMeeting(QStringLiteral("q"), m, {});
            co_await answer;
        } catch (const std::exception& e) {
            *out = QString::fromUtf8(e.what());
        }
    };
    QCoro::waitFor(run(service.get(), m_meetings[0], &error));
    // The message arrives as thrown, without the sentence the chat path puts around it, so the
    // caller decides how to present it.
    EXPECT_EQ(error, QStringLiteral("decode failed"));
    EXPECT_EQ(model->cacheClears.load(), 0);

    // A second service with its own runtime, since the first one already has its model loaded and
    // would not load again.
    auto failingLoad = std::make_shared<ScriptedRuntime>();
    failingLoad->failWith = "no files";
    OrblyAgentService other(failingLoad, m_dir.path(), {}, fixedCalendar());
    // Cleared so that the message from the first half cannot stand in for a missing one here.
    error.clear();
    QCoro::waitFor(run(&other, m_meetings[0], &error));
    EXPECT_EQ(error, QStringLiteral("no files"));
}

TEST_F(OrblyAnswers, OneMeetingGenerationNeverWaitsForABusyMainThread)
{
    const QStringList chunks = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                QStringLiteral("d"), QStringLiteral("e")};
    auto model = useModel(chunks);
    auto service = makeService();
    // Loaded beforehand, so that the time limit inside the callback covers the generation alone.
    QCoro::waitFor(service->loadModelIfNeeded());
    // The first text blocks the main thread until the model has produced every chunk: only a
    // hand-over that does not wait for the main thread gets there.
    bool allDeliveredWhileBlocked = false;
    QStringList tokens;
    std::function<void(const QString&)> onToken = [&](const QString& soFar) {
        if (tokens.isEmpty()) {
            // The deadline ends the loop if the hand-over does wait for this thread; the test then
            // fails instead of hanging.
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            // Sleeps without running the event loop, so nothing queued for the main thread can be
            // handled in the meantime.
            while (model->delivered.load() < chunks.size() && std::chrono::steady_clock::now() < deadline)
                QThread::msleep(2);
            allDeliveredWhileBlocked = model->delivered.load() == chunks.size();
        }
        tokens.append(soFar);
    };
    QString answer;
    auto run = [](OrblyAgentService* s, Meeting m, std::function<void(const QString&)> cb,
                  QString* out) -> QCoro::Task<> {
        QCoro::Task<QString> answer = s->generateForMeeting(QStringLiteral("q"), m, cb);
        *out = co_await answer;
    };
    QCoro::waitFor(run(service.get(), m_meetings[0], onToken, &answer));
    EXPECT_TRUE(allDeliveredWhileBlocked);
    // Still every text, whole and in order, before the answer returns.
    EXPECT_EQ(tokens, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc"),
                                   QStringLiteral("abcd"), QStringLiteral("abcde")}));
    EXPECT_EQ(answer, QStringLiteral("abcde"));
}

TEST_F(OrblyAnswers, OneMeetingAnswerStopsWhenItsCallerAsks)
{
    QStringList chunks;
    for (int i = 0; i < 20; ++i)
        chunks.append(QStringLiteral("w%1 ").arg(i));
    auto model = useModel(chunks);
    // The model produces two chunks and then waits for a stop, so the count below does not depend
    // on how fast the stop gets through.
    model->waitForStopAfter = 2;
    auto service = makeService();
    std::stop_source stop;
    QStringList tokens;
    std::function<void(const QString&)> onToken = [&](const QString& soFar) {
        tokens.append(soFar);
        // The stop comes from inside the callback, as a caller would do it after seeing enough,
        // and must not deadlock with the answer that is calling it.
        if (tokens.size() == 2)
            stop.request_stop();
    };
    QString answer;
    auto run = [](OrblyAgentService* s, Meeting m, std::function<void(const QString&)> cb, std::stop_token st,
                  QString* out) -> QCoro::Task<> {
        QCoro::Task<QString> answer = s->generateForMeeting(QStringLiteral("q"), m, cb, st);
        *out = co_await answer;
    };
    QCoro::waitFor(run(service.get(), m_meetings[0], onToken, stop.get_token(), &answer));
    EXPECT_EQ(model->delivered.load(), 2);
    // The text up to the stop is returned trimmed: "w0 " and "w1 " become "w0 w1".
    EXPECT_EQ(answer, QStringLiteral("w0 w1"));
    EXPECT_EQ(model->running.load(), 0);
    // The model is free for the next question at once.
    model->waitForStopAfter.reset();
    // Both the callback and the stop token may be left empty; an empty token can never ask for a
    // stop.
    QCoro::waitFor(run(service.get(), m_meetings[0], {}, {}, &answer));
    // The count runs on: 2 from the stopped answer and all 20 from this one.
    EXPECT_EQ(model->delivered.load(), 22);

    // A stop asked before the model is ready generates nothing.
    std::stop_source early;
    early.request_stop();
    QCoro::waitFor(run(service.get(), m_meetings[0], {}, early.get_token(), &answer));
    EXPECT_EQ(model->delivered.load(), 22);
    // The variable still held the full answer from the run before, so an empty text shows that
    // this run really returned one.
    EXPECT_TRUE(answer.isEmpty());
}

TEST_F(OrblyAnswers, TheStreamBelongsToTheSessionBeingAnswered)
{
    auto model = useModel({QStringLiteral("first "), QStringLiteral("second "), QStringLiteral("third")});
    model->waitForStopAfter = 1; // holds after the first chunk until released
    auto service = makeService();
    QCoro::waitFor(service->loadModelIfNeeded());
    // Two sessions are made so that there is another one to switch to; the later one is active and
    // gets the question.
    service->createNewSession();
    const QUuid other = service->activeSessionId();
    service->createNewSession();
    const QUuid asked = service->activeSessionId();
    QSignalSpy streamingSession(service.get(), &OrblyAgentService::streamingSessionIdChanged);
    // Every published text belongs to the session named with it.
    bool textOnlyWithItsSession = true;
    QObject::connect(service.get(), &OrblyAgentService::streamingResponseChanged, service.get(), [&] {
        // Only texts that are not empty are checked, because the clearing at the end need not
        // belong to a session.
        if (!service->streamingResponse().isEmpty())
            textOnlyWithItsSession = textOnlyWithItsSession && service->streamingSessionId() == asked;
    });

    QCoro::Task<> task = service->send(QStringLiteral("Question"), m_meetings, nullptr);
    // Waits until the first chunk has been published and not just produced, so that the checks
    // below find a settled stream.
    ASSERT_TRUE(waitUntil([&] { return service->streamingResponse() == QStringLiteral("first "); }));
    EXPECT_EQ(service->streamingSessionId(), asked);
    EXPECT_TRUE(service->isGenerating());

    service->loadSession(other);
    EXPECT_EQ(service->activeSessionId(), other);
    EXPECT_EQ(service->streamingSessionId(), asked); // still the asked session's answer
    service->createNewSession();
    EXPECT_EQ(service->streamingSessionId(), asked);
    // Going back to the asked session must not clear its running text, although loading a session
    // does empty the stream when no answer is running.
    service->loadSession(asked);
    EXPECT_EQ(service->streamingResponse(), QStringLiteral("first ")); // its text, kept for it

    model->release();
    QCoro::waitFor(task);
    EXPECT_TRUE(service->streamingSessionId().isNull());
    EXPECT_TRUE(service->streamingResponse().isEmpty());
    EXPECT_TRUE(textOnlyWithItsSession);
    EXPECT_EQ(streamingSession.count(), 2); // named, then cleared
    EXPECT_EQ(service->conversation().last().content, QStringLiteral("first second third"));

    // With no answer running, switching empties the (empty) stream as before.
    service->loadSession(other);
    EXPECT_TRUE(service->streamingResponse().isEmpty());
}

TEST(OrblyPrompts, TheInstructionTextsAreExactlyThese)
{
    // The text is written out here again instead of being taken from the code under test, so any
    // change to the wording, down to a line break, has to be made in both places on purpose.
    const QString allMeetings = QStringLiteral(
        "You are Orbly, a personal meeting assistant. You have the user's complete meeting notes in the "
        "MEETING NOTES section below. Read them carefully, then answer the QUESTION directly.\n"
        "\n"
        "How to answer:\n"
        "- Read ALL the meeting notes before deciding what is relevant\n"
        "- Lead with the direct answer — no preamble (\"Based on…\", \"According to…\", \"I can see…\")\n"
        "- Preserve exact names, numbers, dates, and decisions as written in the notes\n"
        "- For action items: \"• [Owner or Unassigned] — task (Meeting, Date)\"\n"
        "- For summaries: one bullet per key point per meeting, then cross-meeting themes\n"
        "- Cite which meeting a fact came from, inline\n"
        "- If only partial info is available, share it and say what is missing\n"
        "- Only if nothing at all is relevant: one sentence saying so\n");
    const QString oneMeeting =
        QStringLiteral("You are Orbly, a meeting intelligence assistant. You have detailed notes from ONE "
                       "specific meeting.\n"
                       "Answer questions about this meeting only. Be direct and precise.\n"
                       "• For action items: \"• [Owner or Unassigned] — task\"\n"
                       "• For email drafts: write a professional, ready-to-send email with subject line\n"
                       "• For summaries: 3-5 bullet points of key takeaways\n"
                       "• For decisions: bullet list with brief context for each\n"
                       "• Lead with the answer — skip preamble like \"Based on the notes...\"\n"
                       "\n"
                       "---\n");
    EXPECT_EQ(prompts::allMeetingsInstructions(), allMeetings);
    EXPECT_EQ(prompts::oneMeetingInstructions(), oneMeeting);
    // Counted in UTF-8 bytes, where each dash, bullet and ellipsis takes three. The size checks
    // the copy in this test as well, for instance if the same edit is made on both sides or the
    // source is read in another encoding.
    EXPECT_EQ(allMeetings.toUtf8().size(), 764);
    EXPECT_EQ(oneMeeting.toUtf8().size(), 496);
    EXPECT_EQ(prompts::emptyReasoningBlock(), QStringLiteral("<think>\n\n</think>\n\n"));
}
