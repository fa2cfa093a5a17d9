// The search screen's state over a real retrieval index: which area shows, the busy flag, the
// count, and searches made while the index is still being built.
#include "SearchViewModel.h"

#include "MeetingBuilder.h"
#include "SearchRelevance.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

Meeting meeting(const QString& title, const QString& notes)
{
    return test::MeetingBuilder()
        .title(title)
        .date(QDateTime(QDate(2026, 12, 10), QTime(14, 30)))
        .summary(notes)
        .build();
}

// Whether no search is under way any more. A search that found the index idle may have
// finished inside runSearch() already; one still under way finishes through the event loop.
[[nodiscard]] bool waitForSearch(SearchViewModel& screen)
{
    // Callers assert the result: false means the search was still busy when the wait gave up, and
    // the checks that follow would read an unfinished list.
    return corvinta::test::waitUntil([&] { return !screen.isSearching(); }, 30000);
}

// Holds every index block inside the embedding while closed.
struct Gate
{
    void close() { closed = true; }
    void open()
    {
        // The flag falls first so that later calls skip the semaphore, and the single release then
        // frees those already waiting. That permit stays behind in the semaphore, so one gate
        // serves for one closing and opening.
        closed = false;
        semaphore.release();
    }
    // Atomic because the test thread writes it while the index's queue reads it.
    std::atomic<bool> closed{false};
    // Gains one permit for each held call, so a test that acquires it knows the embedding has been
    // reached.
    QSemaphore entered;
    QSemaphore semaphore;
};

// Yields no vector for any text, so the hits in these tests have to come from the words. The pass
// through the gate gives a test a fixed point at which the index is known to be busy.
class GateEmbedding : public SentenceEmbedding
{
public:
    explicit GateEmbedding(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    std::optional<QList<double>> vector(const QString&) override
    {
        if (m_gate->closed) {
            // Announces the arrival before blocking; the other way round, a test waiting on
            // entered would never wake.
            m_gate->entered.release();
            m_gate->semaphore.acquire();
            // Hands the permit on: with three calls waiting, the one release in open() frees the
            // first, which frees the second, which frees the third.
            m_gate->semaphore.release();
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<Gate> m_gate;
};

} // namespace

struct RelevanceCase
{
    const char* name;
    double score;
    int percentage;
    SearchRelevance::Band band;
};

class Relevance : public ::testing::TestWithParam<RelevanceCase>
{
};

TEST_P(Relevance, PercentageAndColourAgree)
{
    const RelevanceCase& c = GetParam();
    EXPECT_EQ(SearchRelevance::percentage(c.score), c.percentage);
    EXPECT_EQ(SearchRelevance::band(c.score), c.band);
}

using Band = SearchRelevance::Band;
// The values sit on both sides of each band's edge: 0.7 is green and 0.69 orange, 0.4 is orange
// and 0.39 secondary. Percentages are cut, not rounded: 0.874 gives 87, and 0.29 times 100 comes
// out just below 29 in binary floating point, so it gives 28. Scores outside 0 to 1 are clamped,
// and not-a-number counts as 0.
INSTANTIATE_TEST_SUITE_P(Scores, Relevance,
                         ::testing::Values(RelevanceCase{"Full", 1.0, 100, Band::Green},
                                           RelevanceCase{"Seventy", 0.7, 70, Band::Green},
                                           RelevanceCase{"SixtyNine", 0.69, 69, Band::Orange},
                                           RelevanceCase{"TextMatch", 0.4, 40, Band::Orange},
                                           RelevanceCase{"ThirtyNine", 0.39, 39, Band::Secondary},
                                           RelevanceCase{"CutTowardZero", 0.874, 87, Band::Green},
                                           RelevanceCase{"JustUnder29", 0.29, 28, Band::Secondary},
                                           RelevanceCase{"JustUnder57", 0.57, 56, Band::Orange},
                                           RelevanceCase{"AboveOne", 1.7, 100, Band::Green},
                                           RelevanceCase{"Negative", -0.2, 0, Band::Secondary},
                                           RelevanceCase{"NotANumber", std::nan(""), 0, Band::Secondary}),
                         [](const auto& info) { return std::string(info.param.name); });

// Wide weekday, abbreviated month, day, hour and minute, in the order and words of the locale.
TEST(SearchDateLine, WeekdayMonthDayHourAndMinute)
{
    // The 23 seconds are there to show that they don't appear in the text.
    const QDateTime date(QDate(2026, 12, 11), QTime(13, 0, 23));
    EXPECT_EQ(SearchResultsModel::dateText(date, QLocale::c()), u"Friday, Dec 11, 13:00"_qs);
    // The English text uses the 12-hour clock and a narrow no-break space before PM; an ordinary
    // space would not compare equal.
    EXPECT_EQ(SearchResultsModel::dateText(date, QLocale(QLocale::English, QLocale::UnitedStates)),
              u"Friday, Dec 11, 1:00\u202fPM"_qs);
    EXPECT_EQ(SearchResultsModel::dateText(date, QLocale(QLocale::German, QLocale::Germany)),
              u"Freitag, 11. Dez., 13:00"_qs);
}

TEST(SearchCount, SingularOnlyForOne)
{
    EXPECT_EQ(SearchViewModel::countText(1), u"1 result"_qs);
    EXPECT_EQ(SearchViewModel::countText(2), u"2 results"_qs);
    EXPECT_EQ(SearchViewModel::countText(12), u"12 results"_qs);
}

class SearchScreen : public ::testing::Test
{
protected:
    // The gate is still open here, so waiting for the whole index does not block on it; tests
    // close it only afterwards.
    void SetUp() override { QCoro::waitFor(m_index->indexAllAsync(m_meetings)); }

    // Members are initialised in the order written: the index's factory copies the gate, and the
    // screen takes the index and reads the meetings through this, so it comes last and is
    // destroyed first.
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    std::shared_ptr<RAGService> m_index =
        std::make_shared<RAGService>([gate = m_gate] { return std::make_unique<GateEmbedding>(gate); });
    QList<Meeting> m_meetings = {meeting(u"Budget review"_qs, u"We agreed the travel budget for spring"_qs),
                                 meeting(u"Hiring plan"_qs, u"Two engineers join the platform team"_qs),
                                 meeting(u"Budget follow-up"_qs, u"The budget owner sends numbers"_qs)};
    SearchViewModel m_screen{m_index, [this] { return m_meetings; }};
};

TEST_F(SearchScreen, BlankQueriesChangeNothing)
{
    // An empty spy proves more than the final flag does: the screen was not busy even for a
    // moment.
    QSignalSpy searching(&m_screen, &SearchViewModel::isSearchingChanged);
    for (const QString& query : {QString(), u"   "_qs, u"\t "_qs}) {
        m_screen.setQuery(query);
        m_screen.runSearch();
    }
    EXPECT_FALSE(m_screen.hasSearched());
    EXPECT_FALSE(m_screen.isSearching());
    EXPECT_FALSE(m_screen.showsResults());
    EXPECT_TRUE(searching.isEmpty());
}

TEST_F(SearchScreen, ResultsReplaceTheListWholeAndCountThem)
{
    // Attached before the first search, so that it checks the signals of each change to the rows
    // and aborts at the first broken one.
    QAbstractItemModelTester tester(m_screen.results(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_screen.setQuery(u"budget"_qs);
    m_screen.runSearch();
    EXPECT_TRUE(m_screen.hasSearched());
    EXPECT_TRUE(m_screen.showsResults());
    ASSERT_TRUE(waitForSearch(m_screen));
    EXPECT_FALSE(m_screen.isSearching());
    ASSERT_EQ(m_screen.results()->count(), 2);
    EXPECT_EQ(m_screen.countText(), u"2 results"_qs);
    const QModelIndex first = m_screen.results()->index(0, 0);
    EXPECT_TRUE(first.data(SearchResultsModel::TitleRole).toString().startsWith(u"Budget"_qs));
    EXPECT_EQ(first.data(SearchResultsModel::PercentageRole).toInt(),
              SearchRelevance::percentage(first.data(SearchResultsModel::ScoreRole).toDouble()));

    m_gate->close();
    m_screen.setQuery(u"engineers"_qs);
    m_screen.runSearch();
    // Blocks until the search is inside the embedding. Had it run on this thread, runSearch()
    // itself would have waited at the gate and never returned.
    m_gate->entered.acquire(); // the search runs on the index's queue
    EXPECT_TRUE(m_screen.isSearching());
    EXPECT_EQ(m_screen.results()->count(), 2); // the earlier hits stay until the new ones come
    EXPECT_EQ(m_screen.countText(), u"2 results"_qs);
    m_gate->open();
    ASSERT_TRUE(waitForSearch(m_screen));
    ASSERT_EQ(m_screen.results()->count(), 1);
    EXPECT_EQ(m_screen.countText(), u"1 result"_qs);

    // A word no meeting contains: the list is emptied and the count becomes empty text, not a
    // zero.
    m_screen.setQuery(u"zyxxy"_qs);
    m_screen.runSearch();
    ASSERT_TRUE(waitForSearch(m_screen));
    EXPECT_EQ(m_screen.results()->count(), 0);
    EXPECT_EQ(m_screen.countText(), QString());
    EXPECT_TRUE(m_screen.showsResults()); // the no-results message
}

// Only the hits of meetings that are gone leave the list; the others keep their rows.
TEST(SearchResults, HitsOfMeetingsThatAreGoneLeave)
{
    SearchResultsModel results;
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<RAGService::SearchResult> hits;
    for (const QString& title :
         {u"Budget review"_qs, u"Hiring plan"_qs, u"Budget follow-up"_qs, u"Vendor call"_qs}) {
        RAGService::SearchResult hit;
        hit.id = QUuid::createUuid();
        hit.meeting = meeting(title, QString());
        hit.relevanceScore = 0.5;
        hits.append(hit);
    }
    results.setResults(hits);
    // A persistent index follows its row through removals, here from 2 to 1 once the hiring plan
    // above it goes. A model reset would invalidate it and row() would give -1.
    const QPersistentModelIndex followUp = results.index(2, 0);
    // Created after setResults(), so it counts only the signals of keepMeetings().
    QSignalSpy counted(&results, &SearchResultsModel::countChanged);
    // Rows 1 and 3 go, which are not neighbours, yet the count is announced once.
    results.keepMeetings({hits[0].meeting.id, hits[2].meeting.id});
    ASSERT_EQ(results.count(), 2);
    EXPECT_EQ(results.index(0, 0).data(SearchResultsModel::TitleRole).toString(), u"Budget review"_qs);
    EXPECT_EQ(followUp.row(), 1);
    EXPECT_EQ(counted.size(), 1);
    results.keepMeetings({hits[0].meeting.id, hits[2].meeting.id});
    EXPECT_EQ(counted.size(), 1);
}

TEST_F(SearchScreen, ErasingTheQueryShowsTheIntroductionButKeepsTheCount)
{
    m_screen.setQuery(u"budget"_qs);
    m_screen.runSearch();
    ASSERT_TRUE(waitForSearch(m_screen));
    m_screen.setQuery(QString());
    EXPECT_FALSE(m_screen.showsResults());
    EXPECT_EQ(m_screen.countText(), u"2 results"_qs);
    m_screen.setQuery(u"b"_qs); // typing again shows the earlier hits, no search runs
    EXPECT_TRUE(m_screen.showsResults());
    EXPECT_FALSE(m_screen.isSearching());
}

TEST_F(SearchScreen, ClearDuringASearchKeepsItsHitsUnseenUntilTheNextSearch)
{
    m_gate->close();
    m_screen.setQuery(u"budget"_qs);
    m_screen.runSearch();
    m_gate->entered.acquire();
    // Resets what shows but leaves the running search alone, so its two hits still arrive in the
    // list later.
    m_screen.clear();
    EXPECT_FALSE(m_screen.showsResults());
    EXPECT_FALSE(m_screen.hasSearched());
    EXPECT_TRUE(m_screen.isSearching()); // not stopped
    m_gate->open();
    ASSERT_TRUE(waitForSearch(m_screen));
    EXPECT_FALSE(m_screen.isSearching());
    EXPECT_EQ(m_screen.results()->count(), 2);
    EXPECT_EQ(m_screen.countText(), QString()); // not shown: nothing searched since the clear
}

TEST_F(SearchScreen, AnExampleReplacesTheQueryAndSearches)
{
    const QStringList examples = SearchViewModel::exampleQueries();
    ASSERT_EQ(examples.size(), 6);
    EXPECT_EQ(examples.first(), u"budget decisions"_qs);
    m_screen.setQuery(u"something typed"_qs);
    m_screen.runExample(examples.first());
    EXPECT_EQ(m_screen.query(), u"budget decisions"_qs);
    EXPECT_TRUE(m_screen.hasSearched());
    ASSERT_TRUE(waitForSearch(m_screen));
    EXPECT_GE(m_screen.results()->count(), 1);
}

TEST_F(SearchScreen, ACardOpensItsMeetingAndClosingClearsIt)
{
    m_screen.setQuery(u"engineers"_qs);
    m_screen.runSearch();
    ASSERT_TRUE(waitForSearch(m_screen));
    QSignalSpy selected(&m_screen, &SearchViewModel::selectedMeetingChanged);
    // The list has a single row, so the call is ignored and emits nothing: the two signals counted
    // at the end belong to the selection and the closing.
    m_screen.selectResult(5); // no such row
    EXPECT_FALSE(m_screen.hasSelectedMeeting());
    EXPECT_EQ(m_screen.selectedMeetingId(), QString());
    m_screen.selectResult(0);
    ASSERT_TRUE(m_screen.hasSelectedMeeting());
    EXPECT_EQ(m_screen.selectedMeeting().id, m_meetings[1].id);
    EXPECT_EQ(m_screen.selectedMeetingId(), m_meetings[1].idText());
    m_screen.closeSelectedMeeting();
    EXPECT_FALSE(m_screen.hasSelectedMeeting());
    EXPECT_EQ(m_screen.selectedMeetingId(), QString());
    EXPECT_EQ(selected.size(), 2);
}

TEST(SearchWhileIndexing, TheScreenStaysFreeAndAnswersWhenTheIndexIsBuilt)
{
    auto gate = std::make_shared<Gate>();
    gate->close();
    auto index = std::make_shared<RAGService>([=] { return std::make_unique<GateEmbedding>(gate); });
    const QList<Meeting> meetings = {meeting(u"Budget review"_qs, u"travel budget"_qs)};
    // The coroutine starts running when called, and the task is kept so that its end can be
    // awaited below.
    QCoro::Task<> indexing = index->indexAllAsync(meetings);
    // Makes sure the indexing is held before the screen exists; otherwise the search could get
    // ahead of it.
    gate->entered.acquire(); // the start-up indexing holds the queue

    SearchViewModel screen(index, [&] { return meetings; });
    screen.setQuery(u"budget"_qs);
    screen.runSearch(); // returns at once although the index is busy
    EXPECT_TRUE(screen.isSearching());
    // The added space changes the query but not the search under way, whose hit still arrives.
    screen.setQuery(u"budget "_qs); // typing goes on meanwhile
    EXPECT_EQ(screen.query(), u"budget "_qs);
    EXPECT_EQ(screen.results()->count(), 0);

    gate->open();
    ASSERT_TRUE(waitForSearch(screen));
    // Awaited only after the gate opens, since the held indexing could not end before.
    QCoro::waitFor(std::move(indexing));
    EXPECT_FALSE(screen.isSearching());
    ASSERT_EQ(screen.results()->count(), 1);
    // Found through the index (its chunk), not the plain-text fallback of unindexed meetings.
    EXPECT_EQ(screen.results()->index(0, 0).data(SearchResultsModel::ExcerptRole).toString(),
              u"travel budget"_qs);
}
