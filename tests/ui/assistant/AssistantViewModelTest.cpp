// The assistant screens' view models against a scripted text model: the send guards, the
// stream shown only in its session, the per-meeting answer's sentences, and a panel closed
// while its answer is written.
#include "AssistantTestSupport.h"
#include "MeetingChatViewModel.h"
#include "OrblyChatModels.h"
#include "OrblyChatViewModel.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;
using namespace std::chrono_literals;
using corvinta::test::fixedCalendar;
using corvinta::test::fixedNow;
using corvinta::test::makeMeeting;
using corvinta::test::ScriptedModel;
using corvinta::test::ScriptedRuntime;
using corvinta::test::waitUntil;

namespace {

QStringList chunksOf(int n)
{
    QStringList chunks;
    for (int i = 0; i < n; ++i)
        chunks.append(QStringLiteral("w%1 ").arg(i));
    return chunks;
}

} // namespace

class AssistantViewModels : public ::testing::Test
{
protected:
    std::unique_ptr<OrblyAgentService> makeService(OrblyTimings timings = {})
    {
        return std::make_unique<OrblyAgentService>(m_runtime, m_dir.path(), timings, fixedCalendar());
    }
    std::shared_ptr<ScriptedModel> useModel(QStringList chunks)
    {
        auto model = std::make_shared<ScriptedModel>(std::move(chunks));
        m_runtime->makeModel = [model] { return model; };
        return model;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<ScriptedRuntime> m_runtime = std::make_shared<ScriptedRuntime>();
    QList<Meeting> m_meetings = {makeMeeting(QStringLiteral("Budget review"), fixedNow().addDays(-1),
                                             QStringLiteral("We cut the budget by 10%."))};
};

// ---- the all-meetings chat ----

TEST_F(AssistantViewModels, NoSecondQuestionWhileTheModelLoadsOrTheAnswerIsWritten)
{
    auto model = useModel(chunksOf(4));
    model->waitForStopAfter = 1;
    m_runtime->loadDelay = 50ms;
    auto service = makeService();
    OrblyChatViewModel chat(service.get(), [this] { return m_meetings; });
    QAbstractItemModelTester tester(chat.messages());

    EXPECT_FALSE(chat.sendMessage(QStringLiteral("  \n\t ")));
    EXPECT_EQ(chat.messages()->count(), 0);
    EXPECT_FALSE(chat.isBusy());

    ASSERT_TRUE(chat.sendMessage(QStringLiteral("  First question \n")));
    EXPECT_TRUE(chat.isBusy()); // before the model load has even begun
    EXPECT_FALSE(chat.sendMessage(QStringLiteral("Second")));
    ASSERT_TRUE(waitUntil([&] { return service->isLoadingModel(); }));
    EXPECT_FALSE(chat.sendMessage(QStringLiteral("Second")));
    ASSERT_TRUE(waitUntil([&] { return service->streamingResponse() == QStringLiteral("w0 "); }));
    EXPECT_TRUE(chat.isBusy());
    EXPECT_FALSE(chat.sendMessage(QStringLiteral("Second")));
    model->released = true;
    ASSERT_TRUE(waitUntil([&] { return !chat.isBusy(); }));

    const QList<OrblyMessage> conversation = service->conversation();
    ASSERT_EQ(conversation.size(), 2);
    EXPECT_EQ(conversation[0].content, QStringLiteral("First question"));
    EXPECT_EQ(conversation[1].content, QStringLiteral("w0 w1 w2 w3"));
    EXPECT_EQ(model->received().size(), 1);
    EXPECT_TRUE(chat.sendMessage(QStringLiteral("Second")));
    ASSERT_TRUE(waitUntil([&] { return !chat.isBusy(); }));
    EXPECT_EQ(service->conversation().size(), 4);
}

TEST_F(AssistantViewModels, TheStreamShowsOnlyInTheSessionItBelongsTo)
{
    auto model = useModel(chunksOf(3));
    model->waitForStopAfter = 1;
    auto service = makeService();
    OrblyChatViewModel chat(service.get(), [this] { return m_meetings; });
    ASSERT_TRUE(chat.sendMessage(QStringLiteral("Question")));
    const QUuid asked = service->activeSessionId();
    ASSERT_TRUE(waitUntil([&] { return !service->streamingResponse().isEmpty(); }));
    EXPECT_TRUE(chat.showsStream());
    EXPECT_FALSE(chat.showsWelcome());

    chat.newSession();
    EXPECT_FALSE(chat.showsStream());
    // The answer streams for another session: the empty chat shows its (empty) conversation,
    // no suggestions it could not ask, and takes no question until that answer ends.
    EXPECT_FALSE(chat.showsWelcome());
    EXPECT_TRUE(chat.isBusy());
    EXPECT_FALSE(chat.sendMessage(QStringLiteral("Meanwhile")));
    EXPECT_EQ(chat.messages()->count(), 0);
    EXPECT_EQ(chat.sessions()->count(), 2);

    chat.selectSession(asked.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(chat.showsStream());
    EXPECT_EQ(chat.messages()->count(), 1);
    chat.newSession();
    const QUuid fresh = service->activeSessionId();

    model->released = true;
    ASSERT_TRUE(waitUntil([&] { return !service->isGenerating(); }));
    EXPECT_EQ(service->activeSessionId(), fresh);
    EXPECT_FALSE(chat.showsStream());
    EXPECT_TRUE(chat.showsWelcome());
    EXPECT_EQ(chat.messages()->count(), 0); // the answer did not land here
    chat.selectSession(asked.toString(QUuid::WithoutBraces));
    EXPECT_EQ(chat.messages()->count(), 2);
}

// The screen is left while its question gathers its context, and made again: the new screen
// takes no question while the first one is on its way, and the first one, stopped by the
// screen that asked it, ends without loading the model or answering.
TEST_F(AssistantViewModels, AScreenLeftWhileItsQuestionGathersContextStopsItAndTheNextScreenWaits)
{
    auto model = useModel(chunksOf(3));
    auto service = makeService();
    auto first = std::make_unique<OrblyChatViewModel>(service.get(), [this] { return m_meetings; });
    ASSERT_TRUE(first->sendMessage(QStringLiteral("First question")));
    ASSERT_TRUE(service->isAnswering()); // the context is still being gathered
    first.reset();

    OrblyChatViewModel second(service.get(), [this] { return m_meetings; });
    QSignalSpy busy(&second, &OrblyChatViewModel::stateChanged);
    EXPECT_TRUE(second.isBusy());
    EXPECT_FALSE(second.sendMessage(QStringLiteral("Second question")));
    ASSERT_TRUE(waitUntil([&] { return !service->isAnswering(); }));
    EXPECT_FALSE(second.isBusy());
    EXPECT_GE(busy.count(), 1);
    EXPECT_EQ(m_runtime->loads.load(), 0);
    EXPECT_TRUE(model->received().isEmpty());
    ASSERT_EQ(service->conversation().size(), 1);
    EXPECT_EQ(service->conversation()[0].content, QStringLiteral("First question"));

    // Now the second screen asks, and its answer comes whole.
    ASSERT_TRUE(second.sendMessage(QStringLiteral("Second question")));
    ASSERT_TRUE(waitUntil([&] { return !second.isBusy(); }));
    ASSERT_EQ(service->conversation().size(), 3);
    EXPECT_EQ(service->conversation()[2].content, QStringLiteral("w0 w1 w2"));
}

// Leaving the screen while the answer streams stops the generation: the text written so far is
// the answer, and every flag of the answer is down again. A screen made meanwhile (the window
// came back to the assistant) in another session shows its empty conversation, never the
// stream, and its input stays off until the answer has ended; then its welcome.
TEST_F(AssistantViewModels, AScreenLeftMidAnswerStopsTheAnswerAndKeepsItsText)
{
    auto model = useModel(chunksOf(20));
    model->waitForStopAfter = 2;
    auto service = makeService();
    auto first = std::make_unique<OrblyChatViewModel>(service.get(), [this] { return m_meetings; });
    ASSERT_TRUE(first->sendMessage(QStringLiteral("Question")));
    const QUuid asked = service->activeSessionId();
    ASSERT_TRUE(waitUntil([&] { return service->streamingResponse() == QStringLiteral("w0 w1 "); }));

    OrblyChatViewModel other(service.get(), [this] { return m_meetings; });
    other.newSession();
    bool enabledMidAnswer = false;
    bool streamShownElsewhere = false;
    QObject::connect(&other, &OrblyChatViewModel::stateChanged, &other, [&] {
        if (service->isAnswering() && !other.isBusy())
            enabledMidAnswer = true;
        if (other.showsStream())
            streamShownElsewhere = true;
    });
    EXPECT_TRUE(other.isBusy());
    EXPECT_FALSE(other.showsWelcome());
    EXPECT_FALSE(other.showsStream());

    first.reset(); // the window leaves the assistant
    ASSERT_TRUE(waitUntil([&] { return !service->isAnswering(); }));
    EXPECT_EQ(model->running.load(), 0);
    EXPECT_EQ(model->delivered.load(), 2);
    EXPECT_FALSE(service->isGenerating());
    EXPECT_TRUE(service->streamingResponse().isEmpty());
    EXPECT_TRUE(service->streamingSessionId().isNull());
    EXPECT_FALSE(enabledMidAnswer);
    EXPECT_FALSE(streamShownElsewhere);
    EXPECT_FALSE(other.isBusy());
    EXPECT_TRUE(other.showsWelcome());
    other.selectSession(asked.toString(QUuid::WithoutBraces));
    ASSERT_EQ(service->conversation().size(), 2);
    EXPECT_EQ(service->conversation()[1].content, QStringLiteral("w0 w1"));
}

TEST_F(AssistantViewModels, TheMessageCountDrivesTheScrollAndTheRowsCarryTheirCitations)
{
    useModel({QStringLiteral("Answer")});
    auto service = makeService();
    OrblyChatViewModel chat(service.get(), [this] { return m_meetings; });
    QSignalSpy counts(&chat, &OrblyChatViewModel::messageCountChanged);
    ASSERT_TRUE(chat.sendMessage(QStringLiteral("What about the budget review?")));
    ASSERT_TRUE(waitUntil([&] { return !chat.isBusy(); }));
    EXPECT_EQ(counts.count(), 2);
    const QModelIndex answer = chat.messages()->index(1);
    EXPECT_FALSE(answer.data(OrblyMessageListModel::IsUserRole).toBool());
    const QVariantList sources = answer.data(OrblyMessageListModel::SourcesRole).toList();
    ASSERT_EQ(sources.size(), 1);
    const QVariantMap source = sources[0].toMap();
    EXPECT_EQ(source.value(QStringLiteral("meetingTitle")).toString(), QStringLiteral("Budget review"));
    EXPECT_EQ(source.value(QStringLiteral("meetingId")).toString(),
              m_meetings[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(source.value(QStringLiteral("dateText")).toString().isEmpty());
    EXPECT_EQ(chat.suggestions().size(), 5);
}

// Sunday 29 March 2026, the day Berlin changes to summer time, and the week after it: at the
// clock's midnight "today" and "this week" of the suggestions move on, with no redraw asked for.
TEST_F(AssistantViewModels, SuggestionsMoveOnAtTheClocksMidnight)
{
    const QTimeZone berlin("Europe/Berlin");
    auto clock = std::make_shared<QDateTime>(QDate(2026, 3, 29), QTime(23, 59, 59, 950), berlin);
    UserCalendar calendar = fixedCalendar();
    calendar.timeZone = berlin;
    calendar.now = [clock] { return *clock; };
    OrblyAgentService service(m_runtime, m_dir.path(), {}, calendar);
    const QList<Meeting> sunday = {
        makeMeeting(QStringLiteral("Planning"), QDateTime(QDate(2026, 3, 29), QTime(18, 0), berlin)),
        makeMeeting(QStringLiteral("Brunch"), QDateTime(QDate(2026, 3, 29), QTime(11, 0), berlin))};
    OrblyChatViewModel chat(&service, [&] { return sunday; });
    ASSERT_GE(chat.suggestions().size(), 3);
    EXPECT_EQ(chat.suggestions().mid(0, 3),
              (QStringList{QStringLiteral("Summarize all my meetings today"),
                           QStringLiteral("What action items came out of this week's meetings?"),
                           QStringLiteral("What were the key outcomes of \"Planning\"?")}));

    QSignalSpy changed(&chat, &OrblyChatViewModel::suggestionsChanged);
    *clock = QDateTime(QDate(2026, 3, 30), QTime(0, 0, 0, 20), berlin);
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(chat.suggestions().first(), QStringLiteral("What were the key outcomes of \"Planning\"?"));
    EXPECT_EQ(chat.suggestions().size(), 5);
}

struct DateCase
{
    const char* name;
    QDateTime date;
    const char* chip;
    const char* session;
};

class AssistantDateTexts : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(AssistantDateTexts, ChipsAndSessionRowsUseTheLocaleWithoutYear)
{
    // The C locale's short time carries seconds; a session's time never does.
    const std::string name = GetParam().name;
    const QLocale locale = name == "localeWithSeconds" ? QLocale::c()
                           : name == "german"          ? QLocale(QLocale::German, QLocale::Germany)
                                                       : QLocale(QLocale::English, QLocale::UnitedStates);
    const QDateTime local = GetParam().date.toLocalTime();
    EXPECT_EQ(citationDateText(local, locale), QString::fromUtf8(GetParam().chip));
    EXPECT_EQ(sessionDateText(local, locale), QString::fromUtf8(GetParam().session));
    ConversationSession untitled;
    untitled.createdAt = local;
    EXPECT_EQ(sessionDisplayTitle(untitled, locale), QString::fromUtf8(GetParam().session));
    untitled.title = QStringLiteral("Budget");
    EXPECT_EQ(sessionDisplayTitle(untitled, locale), QStringLiteral("Budget"));
}

INSTANTIATE_TEST_SUITE_P(
    Dates, AssistantDateTexts,
    ::testing::Values(
        DateCase{"morning", QDateTime(QDate(2026, 12, 4), QTime(9, 5)), "Dec 4", "Dec 4, 9:05\u202fAM"},
        DateCase{"evening", QDateTime(QDate(2025, 3, 21), QTime(18, 30)), "Mar 21", "Mar 21, 6:30\u202fPM"},
        // Day before month, and the 24-hour clock.
        DateCase{"german", QDateTime(QDate(2025, 3, 21), QTime(18, 30)), "21. März", "21. März, 18:30"},
        DateCase{"localeWithSeconds", QDateTime(QDate(2025, 3, 21), QTime(18, 30, 12)), "Mar 21",
                 "Mar 21, 18:30"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the per-meeting chat ----

TEST_F(AssistantViewModels, MeetingAnswersTheirSentencesAndNoSecondQuestion)
{
    auto model = useModel({QStringLiteral("<think>only reasoning</think>")});
    auto service = makeService();
    MeetingChatViewModel chat(service.get(), m_meetings[0]);
    QAbstractItemModelTester tester(chat.messages());
    EXPECT_FALSE(chat.send(QStringLiteral(" \n ")));
    ASSERT_TRUE(
        chat.send(QStringLiteral("Summarise this meeting in 2–3 sentences."), QStringLiteral("TL;DR")));
    EXPECT_TRUE(chat.isGenerating());
    EXPECT_TRUE(chat.isLoadingModel()); // no model was loaded when it started
    EXPECT_FALSE(chat.send(QStringLiteral("again")));
    ASSERT_TRUE(waitUntil([&] { return !chat.isGenerating(); }));
    EXPECT_FALSE(chat.isLoadingModel());
    ASSERT_EQ(chat.messages()->count(), 2);
    EXPECT_EQ(chat.messages()->messages()[0].content, QStringLiteral("TL;DR"));
    EXPECT_EQ(chat.messages()->messages()[1].content,
              QStringLiteral("I wasn't able to generate a response. Please try again."));
    EXPECT_TRUE(model->received()[0][0].content.endsWith(
        QStringLiteral("QUESTION: Summarise this meeting in 2–3 sentences.")));

    model->failWith = "decode failed";
    ASSERT_TRUE(chat.send(QStringLiteral("Why?")));
    EXPECT_FALSE(chat.isLoadingModel()); // the model is loaded now
    ASSERT_TRUE(waitUntil([&] { return !chat.isGenerating(); }));
    EXPECT_EQ(chat.messages()->messages()[3].content, QStringLiteral("Something went wrong: decode failed"));
    EXPECT_TRUE(service->sessions().isEmpty());
}

TEST_F(AssistantViewModels, AClosedMeetingPanelStopsItsAnswerAndWritesNothingAfterwards)
{
    auto model = useModel(chunksOf(50));
    model->waitForStopAfter = 2;
    auto service = makeService();
    auto chat = std::make_unique<MeetingChatViewModel>(service.get(), m_meetings[0]);
    ASSERT_TRUE(chat->send(QStringLiteral("Key decisions?")));
    ASSERT_TRUE(waitUntil([&] { return chat->streamingText() == QStringLiteral("w0 w1 "); }));
    chat.reset(); // the panel closes mid-answer
    ASSERT_TRUE(waitUntil([&] { return model->running.load() == 0; }));
    EXPECT_EQ(model->delivered.load(), 2);
    // The model is free for the next question at once, and the closed panel's texts, still
    // queued or not, land nowhere.
    model->waitForStopAfter.reset();
    MeetingChatViewModel next(service.get(), m_meetings[0]);
    ASSERT_TRUE(next.send(QStringLiteral("Again")));
    ASSERT_TRUE(waitUntil([&] { return !next.isGenerating(); }));
    EXPECT_EQ(next.messages()->count(), 2);
    EXPECT_EQ(model->delivered.load(), 52);
    EXPECT_TRUE(service->sessions().isEmpty());
}
