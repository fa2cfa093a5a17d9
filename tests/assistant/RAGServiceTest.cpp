/*
 * Checks a service that cuts meeting text into overlapping word windows, gives each window a
 * vector and ranks meetings against a query. The static helpers are tested on literal input; the
 * rest goes through an instance filled by indexMeeting or indexAllAsync and read back by
 * meetingIndex, search or searchAsync. Index changes are queued and a read comes after the changes
 * queued before it, so the tests need no waiting in between. Tests that need chosen similarities
 * or a stalled queue pass a factory for their own embedding; the others get the hashed fallback
 * vectors.
 */
#include "RAGService.h"

#include "AssistantTestSupport.h"

#include <QCoro/QCoroTask>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::makeMeeting;
using corvinta::test::words;

namespace {

// One fixed date shared by all meetings here, so no expected order or score can come from a
// difference in age.
QDateTime someDate()
{
    return corvinta::test::at(2026, 12, 10);
}

// Vectors chosen per text; texts it does not know get no vector (the fallback is used).
class TableEmbedding : public SentenceEmbedding
{
public:
    explicit TableEmbedding(QHash<QString, QList<double>> table) : m_table(std::move(table)) {}
    std::optional<QList<double>> vector(const QString& text) override
    {
        // The lookup is exact and case-sensitive on the whole text, so a table key must equal the
        // chunk or query character for character.
        const auto it = m_table.constFind(text);
        if (it == m_table.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    QHash<QString, QList<double>> m_table;
};

// The returned factory owns its copy of the table and gives a fresh copy to each embedding it
// makes. The counter is held as a bare pointer: it must outlive the service, and should be read
// after a search has returned.
SentenceEmbeddingFactory tableFactory(QHash<QString, QList<double>> table, int* created = nullptr)
{
    return [table, created] {
        if (created)
            ++*created;
        return std::make_unique<TableEmbedding>(table);
    };
}

} // namespace

// ---- word windows ----

struct ChunkCase
{
    // Becomes the suffix of the generated test name, where GoogleTest accepts letters, digits and
    // underscores; it must be unique within the table.
    const char* name;
    int words;
    QList<QPair<int, int>> windows; // first and last word, counted from 1
};

class ChunkText : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(ChunkText, WindowsOf150WordsStepping120)
{
    const ChunkCase& c = GetParam();
    const QString text = words(c.words);
    const QList<QString> chunks = RAGService::chunkText(text, 150, 30);
    // Checked with ASSERT because the loop uses the chunk's index on the table's windows as well;
    // with more chunks than windows it would read past the end.
    ASSERT_EQ(chunks.size(), c.windows.size());
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        QStringList expected;
        // The table counts words from 1 while words() numbers them from 0, so the window {121,
        // 151} is expected to read "w120" up to "w150".
        for (int w = c.windows[i].first; w <= c.windows[i].second; ++w)
            expected.append(QStringLiteral("w%1").arg(w - 1));
        EXPECT_EQ(chunks[i], expected.join(u' ')) << "window " << i;
    }
}

// Windows start at words 1, 121, 241 and 361 as long as that word exists, even if the window
// before already reached the end: 361 words give {241, 361} and then {361, 361}. Text of up to 150
// words is the exception and stays one chunk, so 150 words get no second window at 121.
INSTANTIATE_TEST_SUITE_P(
    Table, ChunkText,
    ::testing::Values(ChunkCase{"one", 1, {{1, 1}}}, ChunkCase{"exactly150", 150, {{1, 150}}},
                      ChunkCase{"151", 151, {{1, 150}, {121, 151}}},
                      ChunkCase{"300", 300, {{1, 150}, {121, 270}, {241, 300}}},
                      ChunkCase{"361", 361, {{1, 150}, {121, 270}, {241, 361}, {361, 361}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkTextForm, ShortTextStaysUnchangedLongTextSplitsOnlyAtSpaces)
{
    const QString shortText = QStringLiteral("  first line\nsecond   line ");
    EXPECT_EQ(RAGService::chunkText(shortText, 150, 30), QList<QString>{shortText});

    // A line break is part of a word; runs of spaces collapse inside windows.
    const QString longText = words(150) + QStringLiteral("\nnext  tail");
    // Split at spaces, the text has 151 pieces: w0 to w148, then "w149\nnext" as one piece, then
    // "tail". The first window takes 150 of them and ends with the joined piece; the second starts
    // at the 121st piece and ends with the joined piece and "tail", now one space apart.
    const QList<QString> chunks = RAGService::chunkText(longText, 150, 30);
    ASSERT_EQ(chunks.size(), 2);
    EXPECT_TRUE(chunks[0].endsWith(QStringLiteral("w149\nnext")));
    EXPECT_TRUE(chunks[1].endsWith(QStringLiteral("w149\nnext tail")));
}

// ---- Markdown stripping ----

struct StripCase
{
    const char* name;
    QString markdown;
    QString plain;
};

class StripMarkdown : public ::testing::TestWithParam<StripCase>
{
};

TEST_P(StripMarkdown, LeavesPlainLines)
{
    EXPECT_EQ(RAGService::stripMarkdown(GetParam().markdown), GetParam().plain);
}

// Markers can nest, so "- > both" loses its bullet and then its quote mark. A heading takes one to
// six # signs followed by a space. A line of just "---" goes, but the indented " --- " stays and
// loses its last space to the final trim. That trim comes after the markers are handled, which is
// why the indented "# Title" keeps its sign. \r and \n each break a line, so "\r\n" leaves a blank
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, StripMarkdown,
    ::testing::Values(
        StripCase{"headingCheckboxBold",
                  QStringLiteral("## Decisions\n- [x] Ship it\n**Owner**: design team"),
                  QStringLiteral("Decisions\nShip it\nOwner: design team")},
        StripCase{"bulletsAndQuote", QStringLiteral("- one\n* two\n• three\n> quoted\n- > both"),
                  QStringLiteral("one\ntwo\nthree\nquoted\nboth")},
        StripCase{"openCheckboxAndCapitalX", QStringLiteral("- [ ] todo\n- [X] done"),
                  QStringLiteral("todo\ndone")},
        StripCase{"headingNeedsSpace", QStringLiteral("#hashtag\n####### seven"),
                  QStringLiteral("#hashtag\n####### seven")},
        StripCase{"ruleAndBlankRuns", QStringLiteral("a\n---\n\n\n\nb\n --- "),
                  QStringLiteral("a\n\nb\n ---")},
        StripCase{"italicAndBoldItalic", QStringLiteral("*it* and ***both*** and 2 * 3"),
                  QStringLiteral("it and both and 2 * 3")},
        StripCase{"carriageReturnsAreBreaks", QStringLiteral("# T\r\n- x"), QStringLiteral("T\n\nx")},
        StripCase{"trimmed", QStringLiteral("\n\n  # Title  \n\n"), QStringLiteral("# Title")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the fallback vector ----

TEST(BagOfWordsVector, HashedIntoFixedComponentsWeightedByShare)
{
    const QList<double> v = RAGService::bagOfWordsVector(QStringLiteral("Budget, budget! Roadmap ok"));
    ASSERT_EQ(v.size(), RAGService::kFallbackVectorComponents);
    // "ok" is too short; "budget" is 2 of 3 tokens, "roadmap" 1 of 3.
    QList<double> magnitudes;
    // The hash decides where a word lands, so the test collects the sizes of the non-zero
    // components and leaves out their position and sign.
    for (double x : v) {
        if (x != 0)
            magnitudes.append(std::abs(x));
    }
    std::sort(magnitudes.begin(), magnitudes.end());
    // Two values also show that these two words land in different components; sharing one would
    // have merged their shares.
    ASSERT_EQ(magnitudes.size(), 2);
    EXPECT_DOUBLE_EQ(magnitudes[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(magnitudes[1], 2.0 / 3);

    // Order, case, punctuation and the short word make no difference: both texts hold "budget"
    // twice and "roadmap" once, so the vectors point the same way.
    EXPECT_DOUBLE_EQ(RAGService::cosineSimilarity(
                         v, RAGService::bagOfWordsVector(QStringLiteral("ROADMAP budget budget"))),
                     1.0);
    // Text without a usable token still gets a vector of full length, so callers need no special
    // case for its size.
    EXPECT_EQ(RAGService::bagOfWordsVector(QStringLiteral("a an ok")), QList<double>(512, 0.0));
    // A vector without length would lead to a division by zero; the result is defined as 0, which
    // ranks such a text as unrelated.
    EXPECT_EQ(RAGService::cosineSimilarity({}, {1.0}), 0.0);
    EXPECT_EQ(RAGService::cosineSimilarity({0.0, 0.0}, {1.0, 2.0}), 0.0);
    // Only the first min(len) components count.
    EXPECT_DOUBLE_EQ(RAGService::cosineSimilarity({1.0, 0.0}, {1.0, 0.0, 5.0}), 1.0);
}

// ---- indexing ----

TEST(RAGIndexing, NotesFirstTranscriptOtherwiseNothingWithoutText)
{
    RAGService rag;
    Meeting withNotes = makeMeeting(QStringLiteral("A"), someDate(), QStringLiteral("## Plan\n- ship"),
                                    {QStringLiteral("spoken")});
    // The summary is present but empty, which counts as having no notes: the transcript segments
    // are used instead, joined by a space.
    Meeting emptyNotes = makeMeeting(QStringLiteral("B"), someDate(), QString(),
                                     {QStringLiteral("hello"), QStringLiteral("there")});
    Meeting nothing = makeMeeting(QStringLiteral("C"), someDate(), QString());
    rag.indexMeeting(withNotes);
    rag.indexMeeting(emptyNotes);
    rag.indexMeeting(nothing);
    // This is a snapshot. Later changes to the service do not show in it, so it is fetched again
    // after the deletions below.
    QHash<QUuid, RAGService::MeetingEmbedding> index = rag.meetingIndex();
    ASSERT_EQ(index.size(), 2);
    EXPECT_EQ(index[withNotes.id].sourceText, QStringLiteral("Plan\nship"));
    EXPECT_EQ(index[emptyNotes.id].sourceText, QStringLiteral("hello there"));
    // The two lists run in parallel: the vector at position i belongs to the chunk at position i.
    EXPECT_EQ(index[emptyNotes.id].chunks.size(), index[emptyNotes.id].chunkVectors.size());
    EXPECT_EQ(index[withNotes.id].title, QStringLiteral("A"));

    // A meeting that lost its text keeps its older entry; a deleted id loses it.
    Meeting emptied = withNotes;
    emptied.summary.reset();
    emptied.transcriptSegments.clear();
    rag.indexMeeting(emptied);
    rag.deleteMeeting(emptyNotes.id);
    // Deleting an id that was not indexed changes nothing, so the count below is still one.
    rag.deleteMeeting(QUuid::createUuid());
    index = rag.meetingIndex();
    ASSERT_EQ(index.size(), 1);
    EXPECT_TRUE(index.contains(withNotes.id));
}

TEST(RAGIndexing, IndexAllEmptiesFirstAndResumesWhenDone)
{
    RAGService rag;
    const Meeting old = makeMeeting(QStringLiteral("Old"), someDate(), QStringLiteral("old notes"));
    // Indexed first and then left out of the library, so that its absence afterwards proves the
    // rebuild dropped the older entries.
    rag.indexMeeting(old);
    const QList<Meeting> library = {makeMeeting(QStringLiteral("One"), someDate(), QStringLiteral("first")),
                                    makeMeeting(QStringLiteral("Two"), someDate(), QStringLiteral("second"))};
    // waitFor runs an event loop on this thread until the task is done, which lets the coroutine
    // be resumed here.
    QCoro::waitFor(rag.indexAllAsync(library));
    const auto index = rag.meetingIndex();
    EXPECT_EQ(index.size(), 2);
    EXPECT_FALSE(index.contains(old.id));
}

TEST(RAGIndexing, IndexAllResumesItsCallerWhenTheServiceGoesFirst)
{
    // The first block waits inside the embedding until released, so indexAllAsync's block is
    // still queued when the service is destroyed; the gate opens only once that block has been
    // dropped (its copy of the meeting list let go of), so the dropped path is the one taken.
    auto gate = std::make_shared<QSemaphore>(0);
    class GateEmbedding : public SentenceEmbedding
    {
    public:
        explicit GateEmbedding(std::shared_ptr<QSemaphore> gate) : m_gate(std::move(gate)) {}
        std::optional<QList<double>> vector(const QString&) override
        {
            // Stops the thread that does the indexing until a permit arrives. The empty result
            // afterwards sends the service to its fallback vector.
            m_gate->acquire();
            return std::nullopt;
        }
        std::shared_ptr<QSemaphore> m_gate;
    };
    // The factory, the embedding and the releasing thread each hold the gate through a shared
    // pointer, so it outlives whichever of them goes first.
    auto rag = std::make_unique<RAGService>([gate] { return std::make_unique<GateEmbedding>(gate); });
    rag->indexMeeting(makeMeeting(QStringLiteral("Blocks"), someDate(), QStringLiteral("x")));
    bool resumed = false;
    // Service, list and flag are parameters and not captures: a coroutine frame keeps its
    // parameters, whereas captures live in the lambda object.
    auto run = [](RAGService* service, QList<Meeting> meetings, bool* flag) -> QCoro::Task<> {
        // The list is handed on with std::move so that this frame does not keep its data shared; a
        // copy left here would hold back the detaching that the releaser waits for.
        QCoro::Task<> indexing = service->indexAllAsync(std::move(meetings));
        co_await indexing;
        *flag = true;
    };
    // Shared with the queued block, which holds the only other copy: detached once it is gone.
    const QList<Meeting> never{makeMeeting(QStringLiteral("Never"), someDate(), QStringLiteral("y"))};
    // A QCoro task starts running when it is called, so on return the indexing block is already
    // queued behind the one that waits at the gate.
    QCoro::Task<> task = run(rag.get(), never, &resumed);
    // Still shared means that the queued block holds its copy. Were the list detached already, the
    // releaser would open the gate at once and the test would prove nothing.
    ASSERT_FALSE(never.isDetached());
    std::atomic<bool> dropped = false;
    // This needs its own thread, since destroying the service below holds up the test thread until
    // the gate opens.
    QThread* releaser = QThread::create([gate, &never, &dropped] {
        // The deadline keeps the test from hanging: if the list is not let go within a minute the
        // gate opens anyway and the check on dropped fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!never.isDetached() && std::chrono::steady_clock::now() < deadline)
            QThread::yieldCurrentThread();
        // Recorded before the gate opens. Afterwards the queued block could have run to its end
        // and let go of the list too, and the two cases would look alike.
        dropped = never.isDetached();
        // Far more permits than this one-letter text needs, so that a further call of vector()
        // does not block again.
        gate->release(100);
    });
    // Must start before the reset, which cannot return until this thread has released the gate.
    releaser->start();
    rag.reset();
    releaser->wait();
    delete releaser;
    EXPECT_TRUE(dropped);
    // The service no longer exists here, so the task can finish only if dropping its block resumed
    // it; otherwise this wait would not end.
    QCoro::waitFor(task);
    EXPECT_TRUE(resumed);
}

// ---- search ----

TEST(RAGSearch, BlankQueriesFindNothing)
{
    RAGService rag;
    const QList<Meeting> meetings = {
        makeMeeting(QStringLiteral("Budget"), someDate(), QStringLiteral("budget"))};
    rag.indexMeeting(meetings[0]);
    // Title and notes both hold text, so the empty result comes from the query alone. An empty
    // string is contained in any text and would match every meeting if it were let through.
    EXPECT_TRUE(rag.search(QString(), meetings).isEmpty());
    EXPECT_TRUE(rag.search(QStringLiteral(" \t  "), meetings).isEmpty());
}

TEST(RAGSearch, ShortQueriesContainedInAChunkGainFifteenHundredths)
{
    RAGService rag;
    const QString chunk = QStringLiteral("We reviewed the hiring budget and the roadmap for spring launch");
    // The title has no word in common with the queries, which keeps the title boost out of the
    // expected scores.
    const Meeting meeting = makeMeeting(QStringLiteral("Sync"), someDate(), chunk);
    const QList<Meeting> meetings = {meeting};
    rag.indexMeeting(meeting);
    // The similarity is taken against the vector as the index stores it.
    const QList<float> chunkVector = rag.meetingIndex()[meeting.id].chunkVectors[0];

    struct Row
    {
        QString query;
        bool raised;
    };
    // The first two queries occur in the chunk as they stand, apart from case. The third has all
    // its words in the chunk but not side by side, so it keeps the bare cosine.
    for (const Row& row : {Row{QStringLiteral("Budget"), true}, Row{QStringLiteral("hiring budget"), true},
                           Row{QStringLiteral("hiring budget roadmap"), false}}) {
        const double cosine =
            RAGService::cosineToStored(RAGService::bagOfWordsVector(row.query), chunkVector);
        const double expected = row.raised ? std::min(cosine + 0.15, 1.0) : cosine;
        const QList<RAGService::SearchResult> results = rag.search(row.query, meetings);
        ASSERT_EQ(results.size(), 1) << row.query.toStdString();
        EXPECT_DOUBLE_EQ(results[0].relevanceScore, expected) << row.query.toStdString();
        EXPECT_EQ(results[0].matchedExcerpt, chunk);
    }
    // A chunk equal to the query is capped at 1.0.
    const Meeting exact = makeMeeting(QStringLiteral("Exact"), someDate(), QStringLiteral("roadmap"));
    rag.indexMeeting(exact);
    // The cosine of a text with itself is 1, so the raise would give 1.15 without the cap.
    const auto capped = rag.search(QStringLiteral("roadmap"), {exact});
    ASSERT_EQ(capped.size(), 1);
    EXPECT_DOUBLE_EQ(capped[0].relevanceScore, 1.0);
}

TEST(RAGSearch, TitleMatchAloneScoresTwoTenthsWithEmptyExcerpt)
{
    RAGService rag;
    Meeting meeting =
        makeMeeting(QStringLiteral("Old title"), someDate(), QStringLiteral("nothing related here"));
    rag.indexMeeting(meeting);
    // The title searched is the list's current one, not the one indexed. "Q4" has no token of
    // three characters, so its vector is zero and every chunk scores 0.
    meeting.title = QStringLiteral("q4 planning");
    // The title is compared without regard to case. No chunk passes the threshold, so the score is
    // the title's 0.2 alone and there is no chunk to quote as excerpt.
    const auto results = rag.search(QStringLiteral("Q4"), {meeting});
    ASSERT_EQ(results.size(), 1);
    EXPECT_DOUBLE_EQ(results[0].relevanceScore, 0.2);
    EXPECT_EQ(results[0].matchedExcerpt, QString());
}

TEST(RAGSearch, ThresholdIsStrictlyAboveTwelveHundredths)
{
    int created = 0;
    // Against the probe {1, 0, 0, 0} the cosine is the first component over the length. {3, 24, 6,
    // 2} has length sqrt(625) = 25 and gives exactly 0.12, which is left out; {4, 24, 6, 2} has
    // sqrt(632), about 25.14, and gives about 0.159.
    RAGService rag(tableFactory({{QStringLiteral("at threshold"), {3, 24, 6, 2}},
                                 {QStringLiteral("above threshold"), {4, 24, 6, 2}},
                                 {QStringLiteral("probe"), {1, 0, 0, 0}}},
                                &created));
    const Meeting atThreshold = makeMeeting(QStringLiteral("A"), someDate(), QStringLiteral("at threshold"));
    const Meeting above = makeMeeting(QStringLiteral("B"), someDate(), QStringLiteral("above threshold"));
    rag.indexMeeting(atThreshold);
    rag.indexMeeting(above);
    const auto results = rag.search(QStringLiteral("probe"), {atThreshold, above});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].meeting.id, above.id);
    EXPECT_EQ(created, 1); // the embedding is made once and kept
}

TEST(RAGSearch, TextsWithoutAnEmbeddingVectorUseTheFallback)
{
    // The embedding knows only one chunk; the query and the other chunk use fallback vectors.
    RAGService rag(tableFactory({{QStringLiteral("known chunk text"), {1, 0, 0}}}));
    const QString otherText = QStringLiteral("quarterly budget review");
    const Meeting known = makeMeeting(QStringLiteral("K"), someDate(), QStringLiteral("known chunk text"));
    const Meeting other = makeMeeting(QStringLiteral("O"), someDate(), otherText);
    rag.indexMeeting(known);
    rag.indexMeeting(other);
    const auto index = rag.meetingIndex();
    EXPECT_EQ(index[known.id].chunkVectors[0], (QList<float>{1, 0, 0}));
    const QList<double> fallback = RAGService::bagOfWordsVector(otherText);
    // The fallback is computed in double but stored as float, so it is narrowed before the
    // comparison.
    EXPECT_EQ(index[other.id].chunkVectors[0], QList<float>(fallback.begin(), fallback.end()));
    // The query equals the second text, so both sides get the same fallback vector and score 1.0.
    // The known chunk is compared over its three components only and stays below the threshold.
    const auto results = rag.search(QStringLiteral("quarterly budget review"), {known, other});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].meeting.id, other.id);
    EXPECT_DOUBLE_EQ(results[0].relevanceScore, 1.0);
}

TEST(RAGSearch, UnindexedMeetingsMatchByTextWithAnExcerpt)
{
    RAGService rag;
    const QString transcript =
        QStringLiteral("Budget talk opened the call. ") + words(60, QStringLiteral("filler"));
    const Meeting meeting = makeMeeting(QStringLiteral("Call"), someDate(), std::nullopt, {transcript});
    const auto results = rag.search(QStringLiteral("budget"), {meeting});
    ASSERT_EQ(results.size(), 1);
    EXPECT_DOUBLE_EQ(results[0].relevanceScore, 0.4);
    // Haystack is summary (empty) + " " + transcript; the match lies near the start.
    const QString haystack = u' ' + transcript;
    // One leading space, the 6 letters of "budget" and 150 characters after it make 157. Fewer
    // than 50 characters lie before the match, so the excerpt begins at 0, yet it still gets an
    // ellipsis in front.
    const qsizetype end = std::min<qsizetype>(haystack.size(), 1 + 6 + 150);
    EXPECT_EQ(results[0].matchedExcerpt, u'…' + haystack.left(end) + u'…');

    EXPECT_TRUE(rag.search(QStringLiteral("absent"), {meeting}).isEmpty());
}

TEST(RAGSearch, ExcerptAroundTheMatchInCharacters)
{
    const QString before = words(30, QStringLiteral("ab")); // 89 characters
    const QString text = before + QStringLiteral(" 🇩🇪 TARGET ") + words(100, QStringLiteral("cd"));
    const QString excerpt = RAGService::extractExcerpt(text, QStringLiteral("target"));
    ASSERT_TRUE(excerpt.startsWith(u'…') && excerpt.endsWith(u'…'));
    // The 50 characters before TARGET are a space, the flag, a space and 47 from the filler. In
    // code units that start lies 48 before the flag, at 90 - 48 = 42.
    const QString inner = excerpt.mid(1, excerpt.size() - 2);
    // 50 characters before the match: the flag counts as one character.
    EXPECT_TRUE(inner.startsWith(text.mid(text.indexOf(QStringLiteral("🇩🇪")) - 48, 10)));
    EXPECT_TRUE(inner.contains(QStringLiteral(" 🇩🇪 TARGET ")));
    // The same three extra code units make the first 200 characters of this text equal to
    // left(203) below.
    EXPECT_EQ(inner.size(), 50 + 3 /* the flag: one character, four code units */ + 6 + 150);
    // No plain match: the first 200 characters, without ellipses.
    EXPECT_EQ(RAGService::extractExcerpt(text, QStringLiteral("zzz")), text.left(203));
}

TEST(RAGSearch, LocaleAwareMatchWithoutAPlainMatchGivesTheOpeningCharacters)
{
    // In Turkish, "IRMAK" lower-cases to "ırmak"; a plain case-insensitive search does not
    // match "ırmak" against it.
    RAGService rag({}, QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString transcript = QStringLiteral("IRMAK kenarında toplantı ") + words(80, QStringLiteral("söz"));
    const Meeting meeting = makeMeeting(QStringLiteral("Toplantı"), someDate(), std::nullopt, {transcript});
    // Without the locale's case rules "I" becomes "i", the search cannot match, and a failure
    // would speak of the Qt build and not of the service.
    if (QLocale(QLocale::Turkish).toLower(QStringLiteral("I")) != QStringLiteral("ı"))
        GTEST_SKIP() << "Qt built without locale-specific case mapping";
    const auto results = rag.search(QStringLiteral("ırmak"), {meeting});
    ASSERT_EQ(results.size(), 1);
    EXPECT_DOUBLE_EQ(results[0].relevanceScore, 0.4);
    // The match was found in lower-cased text, but the excerpt looks for the query by plain
    // comparison and has no position to centre on, so it takes the opening 200 characters.
    EXPECT_EQ(results[0].matchedExcerpt, (u' ' + transcript).left(200));
}

TEST(RAGSearch, EqualScoresKeepListOrderAndSearchSeesEarlierChanges)
{
    RAGService rag;
    QList<Meeting> meetings;
    for (int i = 0; i < 4; ++i)
        meetings.append(makeMeeting(QStringLiteral("M%1").arg(i), someDate(),
                                    QStringLiteral("launch plan for the spring release")));
    // Same text as the four before it and last in the list, so nothing but the boost for its title
    // can bring it to the front.
    meetings.append(makeMeeting(QStringLiteral("The launch plan"), someDate(),
                                QStringLiteral("launch plan for the spring release")));
    for (const Meeting& meeting : meetings)
        rag.indexMeeting(meeting); // queued; the search below waits behind them
    const auto results = rag.search(QStringLiteral("launch plan"), meetings);
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results[0].meeting.id, meetings[4].id); // title boost
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(results[i + 1].meeting.id, meetings[i].id);
    QSet<QUuid> ids;
    for (const auto& result : results)
        ids.insert(result.id);
    EXPECT_EQ(ids.size(), 5);

    // Deleted from the index: found again only by text, at 0.4.
    rag.deleteMeeting(meetings[0].id);
    // Results cover just the meetings passed in: the others are still indexed but do not appear.
    const auto after = rag.search(QStringLiteral("launch plan"), {meetings[0]});
    ASSERT_EQ(after.size(), 1);
    EXPECT_DOUBLE_EQ(after[0].relevanceScore, 0.4);
}

// ---- the search without blocking, and the stored vectors ----

TEST(RAGSearchAsync, GivesWhatTheBlockingSearchGives)
{
    RAGService rag;
    const QList<Meeting> meetings = {
        makeMeeting(QStringLiteral("Budget review"), someDate(), QStringLiteral("We cut the travel budget")),
        makeMeeting(QStringLiteral("Hiring"), someDate(),
                    QStringLiteral("Two engineers join the budget team")),
        makeMeeting(QStringLiteral("Unrelated"), someDate(), QStringLiteral("Lunch menu"))};
    QCoro::waitFor(rag.indexAllAsync(meetings));
    // A plain query, one padded with spaces and a blank one, so that both searches must also trim
    // alike and agree on the empty result.
    for (const QString& query :
         {QStringLiteral("budget"), QStringLiteral("  travel budget "), QStringLiteral(" ")}) {
        const QList<RAGService::SearchResult> blocking = rag.search(query, meetings);
        const QList<RAGService::SearchResult> hits = QCoro::waitFor(rag.searchAsync(query, meetings));
        ASSERT_EQ(hits.size(), blocking.size()) << query.toStdString();
        for (qsizetype i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].meeting.id, blocking[i].meeting.id);
            EXPECT_EQ(hits[i].relevanceScore, blocking[i].relevanceScore);
            EXPECT_EQ(hits[i].matchedExcerpt, blocking[i].matchedExcerpt);
            EXPECT_NE(hits[i].id, blocking[i].id); // a fresh id for every hit of every search
        }
    }
}

TEST(RAGSearchAsync, SeesEveryChangeQueuedBeforeIt)
{
    RAGService rag;
    Meeting meeting = makeMeeting(QStringLiteral("Sync"), someDate(), QStringLiteral("roadmap review"));
    rag.indexMeeting(meeting);
    QCoro::Task<QList<RAGService::SearchResult>> first =
        rag.searchAsync(QStringLiteral("roadmap"), {meeting});
    rag.deleteMeeting(meeting.id);
    // Changes the local copy alone: the first search was given its own list before this, and its
    // excerpt comes from the index anyway.
    meeting.summary = QStringLiteral("nothing else");
    QCoro::Task<QList<RAGService::SearchResult>> second =
        rag.searchAsync(QStringLiteral("roadmap"), {meeting});
    // Both searches were queued by their calls, in order with the deletion between them; waiting
    // for them here does not change what they see.
    const auto before = QCoro::waitFor(std::move(first));
    const auto after = QCoro::waitFor(std::move(second));
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0].matchedExcerpt, QStringLiteral("roadmap review")); // the indexed chunk
    EXPECT_TRUE(after.isEmpty()); // no entry, and the text no longer matches
}

TEST(RAGSearchAsync, ResumesWithNoHitsWhenTheServiceGoesFirst)
{
    // The indexing block waits inside the embedding, so the search is still queued when the
    // service is destroyed (on another thread, since its destructor waits for that block).
    auto entered = std::make_shared<QSemaphore>(0);
    auto gate = std::make_shared<QSemaphore>(0);
    class GateEmbedding : public SentenceEmbedding
    {
    public:
        GateEmbedding(std::shared_ptr<QSemaphore> entered, std::shared_ptr<QSemaphore> gate)
            : m_entered(std::move(entered)), m_gate(std::move(gate))
        {
        }
        std::optional<QList<double>> vector(const QString&) override
        {
            // Tells the test that indexing has reached this point before blocking it.
            m_entered->release();
            m_gate->acquire();
            return std::nullopt;
        }
        std::shared_ptr<QSemaphore> m_entered;
        std::shared_ptr<QSemaphore> m_gate;
    };
    auto rag = std::make_unique<RAGService>([=] { return std::make_unique<GateEmbedding>(entered, gate); });
    const Meeting meeting = makeMeeting(QStringLiteral("Blocks"), someDate(), QStringLiteral("blocks"));
    rag->indexMeeting(meeting);
    // Waits until the indexing block is really running. Otherwise the service could be destroyed
    // before that block began, and nothing would hold the search in the queue.
    entered->acquire();
    QCoro::Task<QList<RAGService::SearchResult>> search =
        rag->searchAsync(QStringLiteral("blocks"), {meeting});
    // The thread resets the unique pointer through a reference, so the test must not touch rag
    // again until the thread has been waited for.
    QThread* destroyer = QThread::create([&rag] { rag.reset(); });
    destroyer->start();
    // Returns while the gate is still shut, which shows that the search was resumed by being
    // dropped and not by running.
    const QList<RAGService::SearchResult> hits = QCoro::waitFor(std::move(search));
    EXPECT_TRUE(hits.isEmpty());
    // Comes after the search has answered, since an earlier release could let the queue move on,
    // and before the wait, which would not end while the destructor is held up.
    gate->release(100);
    destroyer->wait();
    delete destroyer;
}

TEST(RAGIndexing, VectorsAreStoredAsFloat)
{
    RAGService rag;
    const Meeting meeting = makeMeeting(QStringLiteral("Long"), someDate(), words(400));
    rag.indexMeeting(meeting);
    const RAGService::MeetingEmbedding entry = rag.meetingIndex()[meeting.id];
    ASSERT_EQ(entry.chunkVectors.size(), 4); // words 1-150, 121-270, 241-390, 361-400
    for (qsizetype i = 0; i < entry.chunks.size(); ++i) {
        // No factory was passed, so the stored vectors are fallback vectors and can be computed
        // again here from the chunk's text.
        const QList<double> exact = RAGService::bagOfWordsVector(entry.chunks[i]);
        const QList<float>& stored = entry.chunkVectors[i];
        ASSERT_EQ(stored.size(), RAGService::kFallbackVectorComponents);
        for (qsizetype k = 0; k < stored.size(); ++k)
            ASSERT_EQ(stored[k], float(exact[k]));
        // The cosine of the stored vector with the exact one stays within float rounding of 1.
        EXPECT_NEAR(RAGService::cosineToStored(exact, stored), 1.0, 1e-6);
    }
}
