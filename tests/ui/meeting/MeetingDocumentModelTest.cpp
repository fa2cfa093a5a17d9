// The meeting document's rules as tables, and the document model over a real application state.
#include "MeetingDocumentModel.h"

#include "MeetingBuilder.h"
#include "MeetingExporter.h"
#include "MeetingFixture.h"
#include "ModelInfo.h"
#include "QuickTestApp.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::MeetingDocumentModel;
using corvinta::MeetingExporter;
using corvinta::test::waitUntil;

namespace {

Meeting meetingWith(std::optional<QString> summary, std::optional<QString> brief, int segments, int notes,
                    int shots)
{
    Meeting m = test::MeetingBuilder()
                    .summary(std::move(summary))
                    .briefSummary(std::move(brief))
                    .transcript(QStringList(segments, QString()))
                    .build();
    for (int i = 0; i < notes; ++i)
        m.userNotes.append(UserNote{});
    for (int i = 0; i < shots; ++i)
        m.screenshots.append(MeetingScreenshot{});
    return m;
}

struct SectionCase
{
    const char* name;
    Meeting meeting;
    std::vector<const char*> sections;
    const char* initial;
};

QStringList texts(const std::vector<const char*>& list)
{
    QStringList result;
    for (const char* item : list)
        result << QString::fromLatin1(item);
    return result;
}

} // namespace

TEST(MeetingDocumentRules, SectionsAndInitialSection)
{
    const std::optional<QString> none;
    const SectionCase cases[] = {
        {"empty meeting", meetingWith(none, none, 0, 0, 0), {"notes"}, "notes"},
        {"empty notes", meetingWith(QString(), none, 0, 0, 0), {"notes", "summary"}, "notes"},
        {"brief only", meetingWith(none, QStringLiteral("Short"), 0, 0, 0), {"notes", "summary"}, "summary"},
        {"empty brief only", meetingWith(none, QString(), 0, 0, 0), {"notes"}, "notes"},
        {"transcript only", meetingWith(none, none, 2, 0, 0), {"notes", "transcript"}, "transcript"},
        {"screenshots, no walk",
         meetingWith(none, none, 0, 0, 2),
         {"notes", "screenshots", "visualWalk"},
         "notes"},
        {"everything",
         meetingWith(QStringLiteral("# Notes"), QStringLiteral("Brief"), 3, 1, 1),
         {"notes", "summary", "userNotes", "screenshots", "visualWalk", "transcript"},
         "notes"},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingDocumentModel::shownSections(c.meeting), texts(c.sections));
        EXPECT_EQ(MeetingDocumentModel::initialSection(c.meeting), QString::fromLatin1(c.initial));
    }
}

TEST(MeetingDocumentRules, WordCounts)
{
    const std::pair<QString, int> cases[] = {
        {QString(), 0},
        {QStringLiteral("one"), 1},
        {QStringLiteral("two  words"), 2},
        {QStringLiteral(" leading and trailing "), 3},
        {QStringLiteral("word  second\nthird"), 2}, // a line break alone does not separate
        {QStringLiteral("tab\tjoined"), 1},
    };
    for (const auto& [text, count] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(MeetingDocumentModel::wordCount(text), count);
    }
    EXPECT_EQ(MeetingDocumentModel::wordCountLabel(QStringLiteral("one")), QStringLiteral("1 words"));
}

TEST(MeetingDocumentRules, NotesEmptyStates)
{
    struct Case
    {
        bool textReady;
        bool transcriptEmpty;
        const char* text;
        const char* button;
    };
    const Case cases[] = {
        {true, true, "Transcribe the audio first, then generate notes.", ""},
        {true, false, "The AI is ready \u2014 generate notes below.", "Generate Notes"},
        {false, true,
         "Download the local AI model from the Models tab to generate private, on-device meeting notes.",
         "Go to Models"},
        {false, false,
         "Download the local AI model from the Models tab to generate private, on-device meeting notes.",
         "Go to Models"},
    };
    for (const Case& c : cases) {
        const auto state = MeetingDocumentModel::notesEmptyState(c.textReady, c.transcriptEmpty);
        EXPECT_EQ(state.text, QString::fromUtf8(c.text)) << c.textReady << c.transcriptEmpty;
        EXPECT_EQ(state.button, QString::fromUtf8(c.button)) << c.textReady << c.transcriptEmpty;
    }
    // A failed processing comes first, whatever the models and the transcript.
    for (const bool textReady : {true, false}) {
        const auto state = MeetingDocumentModel::notesEmptyState(
            textReady, true, QStringLiteral("Transcription failed: the audio is longer than 24 hours."));
        EXPECT_EQ(state.text,
                  QStringLiteral("Transcription failed: the audio is longer than 24 hours. Choose "
                                 "Regenerate to try again."));
        EXPECT_EQ(state.button, QStringLiteral("Regenerate"));
    }
}

TEST(MeetingDocumentRules, RegenerateNeedsTheTextModelAndNoRunningRegeneration)
{
    EXPECT_TRUE(MeetingDocumentModel::regenerateAllowed(false, true));
    EXPECT_FALSE(MeetingDocumentModel::regenerateAllowed(false, false));
    EXPECT_FALSE(MeetingDocumentModel::regenerateAllowed(true, true));
    EXPECT_FALSE(MeetingDocumentModel::regenerateAllowed(true, false));
}

TEST(MeetingDocumentRules, StripMarkers)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("# Walk\n\nNo markers."), QStringLiteral("# Walk\n\nNo markers.")},
        {QStringLiteral("A\n@@VWIMG:/s/1.jpg|Roadmap@@\nB"), QStringLiteral("A\n\n*Roadmap*\nB")},
        {QStringLiteral("A @@VWIMG:/s/1.jpg|Cap@@ B"), QStringLiteral("A \n*Cap*\nB")},
        {QStringLiteral("A\n@@VWIMG:/s/1.jpg@@\nB"), QStringLiteral("A\nB")},
        {QStringLiteral("@@VWIMG:/s/1.jpg|a|b|c@@\n"), QStringLiteral("\n*a|b|c*\n")},
        // Unterminated: left as it stands.
        {QStringLiteral("Text @@VWIMG:/s/1.jpg|open caption"),
         QStringLiteral("Text @@VWIMG:/s/1.jpg|open caption")},
        // A marker at the very end has no character after it: nothing is read past the end.
        {QStringLiteral("End @@VWIMG:/s/1.jpg|Last@@"), QStringLiteral("End \n*Last*\n")},
        {QStringLiteral("@@VWIMG:@@"), QString()},
        {QStringLiteral("x@@VWIMG:/a|1@@\n@@VWIMG:/b|2@@\n"), QStringLiteral("x\n*1*\n\n*2*\n")},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input.toStdString());
        const QString out = MeetingDocumentModel::vwStripMarkers(input);
        EXPECT_EQ(out, expected);
        if (input.contains(QStringLiteral("@@")) && input.endsWith(QStringLiteral("@@")) == false &&
            !input.contains(QStringLiteral("open caption"))) {
            EXPECT_FALSE(out.contains(QStringLiteral("/s/1.jpg")));
        }
    }
}

TEST(MeetingDocumentRules, SegmentPlaying)
{
    struct Case
    {
        double start, end;
        bool playing;
        double t;
        bool expected;
    };
    const Case cases[] = {
        {0, 4, false, 0, false}, // never started: nothing marked, not even the first
        {0, 4, true, 0, true},   // playing at 0 marks the segment starting at 0
        {0, 4, false, 2, true},  // paused inside a segment keeps it marked
        {0, 4, true, 4, false},  // the end belongs to the next segment
        {4, 8, true, 4, true},   {4, 8, true, 3.99, false}, {4, 8, false, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingDocumentModel::isSegPlaying(c.start, c.end, c.playing, c.t), c.expected)
            << c.start << "-" << c.end << " playing " << c.playing << " at " << c.t;
}

TEST(MeetingDocumentRules, CountsAndDates)
{
    EXPECT_EQ(MeetingDocumentModel::captureCountText(1), QStringLiteral("1 capture"));
    EXPECT_EQ(MeetingDocumentModel::captureCountText(2), QStringLiteral("2 captures"));
    EXPECT_EQ(MeetingExporter::screenshotsSubtitle(0), QStringLiteral("0 screen captures taken"));
    EXPECT_EQ(MeetingExporter::screenshotsSubtitle(1), QStringLiteral("1 screen capture taken"));
    EXPECT_EQ(MeetingDocumentModel::headerDateText(QDateTime(QDate(2026, 3, 4), QTime(10, 0)),
                                                   QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Wed, March 4, 2026"));
}

TEST(MeetingExportDefaults, EverySectionWithContentButTheTranscript)
{
    Meeting full = meetingWith(QStringLiteral("notes"), QStringLiteral("brief"), 2, 1, 2);
    full.visualWalk = QStringLiteral("# Walk");
    const auto options = MeetingExporter::smartDefaults(full);
    EXPECT_TRUE(options.includeBriefSummary && options.includeMeetingNotes && options.includeUserNotes &&
                options.includeScreenshots && options.includeVisualWalk);
    EXPECT_FALSE(options.includeTranscript);
    EXPECT_EQ(MeetingExporter::availability(full), QList<bool>({true, true, true, true, true, true}));

    const Meeting bare = meetingWith(std::nullopt, QString(), 1, 0, 0);
    EXPECT_EQ(MeetingExporter::smartDefaults(bare), corvinta::ExportOptions::allOff());
    EXPECT_EQ(MeetingExporter::availability(bare), QList<bool>({false, false, true, false, false, false}));
}

// The document follows the stored meeting, falls back to its snapshot when the meeting is
// gone, and a regeneration that ends after the document closed touches nothing.
TEST(MeetingDocumentModelLive, FollowsTheListAndOutlivesNoRegeneration)
{
    QuickTestApp app;
    corvinta::test::MeetingRecipe recipe;
    recipe.transcript = {QStringLiteral("we agreed to ship on friday")};
    recipe.screenshots = 2;
    recipe.visualWalk = true;
    QString folder;
    AppState* state = app.makeAppState([&](const QString& data) {
        folder = data;
        return QList<Meeting>{corvinta::test::makeMeeting(recipe, data)};
    });
    const Meeting stored = state->meetings().first();

    auto* doc = new MeetingDocumentModel;
    doc->setAppState(state);
    doc->setMeetingId(stored.idText());
    EXPECT_EQ(doc->title(), recipe.title);
    EXPECT_TRUE(doc->visualWalkPresent());
    // Every image of the walk lies inside the meeting's own folder, so each is accepted.
    const QVariantList segments = doc->visualWalkSegments();
    int images = 0;
    for (const QVariant& segment : segments) {
        const QVariantMap map = segment.toMap();
        if (map.value(QStringLiteral("kind")) == QStringLiteral("image")) {
            ++images;
            EXPECT_TRUE(map.value(QStringLiteral("accepted")).toBool());
        }
    }
    EXPECT_EQ(images, 2);
    EXPECT_EQ(doc->filteredSegments(QStringLiteral("AGREED")).size(), 1);
    EXPECT_EQ(doc->filteredSegments(QStringLiteral("ship ")).size(), 1);
    EXPECT_EQ(doc->filteredSegments(QStringLiteral("friday ")).size(), 0);

    // The text model is not ready: "Regenerate" is off whatever the speech model says.
    app.setModelsReady(state, false);
    app.setSpeechModel(state, int(ModelKinds::ModelStatus::Ready), 1.0);
    EXPECT_FALSE(doc->regenerateEnabled());
    app.setModelsReady(state, true);
    app.setSpeechModel(state, int(ModelKinds::ModelStatus::NotDownloaded), 0);
    EXPECT_TRUE(doc->regenerateEnabled());

    // A regeneration runs on (the summariser finds no model) while the document closes.
    QSignalSpy tasks(state, &AppState::activeProcessingTasksChanged);
    doc->regenerateNotes();
    EXPECT_TRUE(doc->isRegeneratingNotes());
    EXPECT_FALSE(doc->regenerateEnabled());
    ASSERT_EQ(tasks.count(), 1); // counted as a job of the application state
    EXPECT_EQ(state->activeProcessingTasks(), 1);
    delete doc;
    ASSERT_TRUE(waitUntil([&] { return tasks.count() == 2; }, 120000));
    EXPECT_EQ(state->activeProcessingTasks(), 0);
    EXPECT_TRUE(state->processingStatus().isEmpty());
    // Without notes written the stored meeting is as it was.
    EXPECT_EQ(state->meetings().first().title, stored.title);
    EXPECT_EQ(state->meetings().first().summary, stored.summary);

    // Deleted by another path: the document shows its snapshot.
    MeetingDocumentModel again;
    again.setAppState(state);
    again.setMeetingId(stored.idText());
    state->deleteMeeting(state->meetings().first());
    EXPECT_EQ(again.title(), recipe.title);
    EXPECT_EQ(again.liveMeeting().id, stored.id);
}

// ---- the transcript rows ----------------------------------------------------------------------

namespace {

QList<TranscriptSegment> segmentsOf(const QStringList& texts)
{
    QList<TranscriptSegment> segments;
    double start = 0;
    for (const QString& text : texts) {
        TranscriptSegment segment;
        segment.text = text;
        segment.startTime = start;
        segment.endTime = start + 4;
        start += 4;
        segments.append(segment);
    }
    return segments;
}

QStringList shownTexts(const TranscriptRowsModel& rows)
{
    QStringList texts;
    for (int i = 0; i < rows.rowCount(); ++i)
        texts << rows.index(i).data(TranscriptRowsModel::SegmentTextRole).toString();
    return texts;
}

struct QueryCase
{
    const char* query;
    std::vector<const char*> shown;
};

} // namespace

// The search compares letters as the user's language does: Turkish dotted and dotless i, and
// the German sharp s against its capital spelling "SS".
TEST(TranscriptRows, SearchFollowsTheLocalesCase)
{
    struct Case
    {
        const char* locale;
        const char* text;
        const char* query;
        bool found;
    };
    // clang-format off
    const Case cases[] = {
        {"tr_TR", "IŞIK yandı", "ışık", true},
        {"tr_TR", "İzmir ofisi", "izmir", true},
        {"tr_TR", "Istanbul ekibi", "istanbul", false},
        {"en_US", "Istanbul team", "istanbul", true},
        {"de_DE", "STRASSE gesperrt", "straße", true},
        {"de_DE", "Die Straße ist frei", "STRASSE", true},
        {"en_US", "We agreed to Ship", "SHIP", true},
        {"en_US", "We agreed to Ship", "ship ", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const QList<TranscriptSegment> segments = segmentsOf({QString::fromUtf8(c.text)});
        const QList<int> found = TranscriptRowsModel::matchingPositions(
            segments, QString::fromUtf8(c.query), QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(found.size() == 1, c.found) << c.locale << ": " << c.text << " / " << c.query;
    }
}

// One search after another over the same rows: each shows the matching segments in stored
// order (case-insensitive, untrimmed), and a row that matches both searches stays the same
// row (its persistent index follows it) instead of being removed and made again.
TEST(TranscriptRows, EachSearchChangesOnlyTheRowsItMust)
{
    TranscriptRowsModel rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setSegments(segmentsOf({QStringLiteral("We agreed to Ship"), QStringLiteral("then lunch"),
                                 QStringLiteral("shipping dates"), QStringLiteral("lunch again"),
                                 QStringLiteral("SHIP it")}));
    const std::vector<QueryCase> cases = {
        {"", {"We agreed to Ship", "then lunch", "shipping dates", "lunch again", "SHIP it"}},
        {"ship", {"We agreed to Ship", "shipping dates", "SHIP it"}},
        {"shipp", {"shipping dates"}},
        {"lunch", {"then lunch", "lunch again"}},
        {"lunch ", {"lunch again"}},
        {"nothing", {}},
        {"e", {"We agreed to Ship", "then lunch", "shipping dates"}},
        {"", {"We agreed to Ship", "then lunch", "shipping dates", "lunch again", "SHIP it"}},
    };
    for (const QueryCase& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        // A row that both this search and the one before let through keeps its index object.
        QList<QPair<QPersistentModelIndex, QString>> kept;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QString text = rows.index(i).data(TranscriptRowsModel::SegmentTextRole).toString();
            if (query.isEmpty() || text.contains(query, Qt::CaseInsensitive))
                kept.append({QPersistentModelIndex(rows.index(i)), text});
        }
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        rows.setQuery(query);
        EXPECT_EQ(shownTexts(rows), texts(c.shown)) << c.query;
        EXPECT_EQ(resets.count(), 0) << c.query;
        for (const auto& [index, text] : kept) {
            ASSERT_TRUE(index.isValid()) << c.query << " dropped " << text.toStdString();
            EXPECT_EQ(index.data(TranscriptRowsModel::SegmentTextRole).toString(), text) << c.query;
        }
    }
    const QModelIndex first = rows.index(1);
    EXPECT_EQ(first.data(TranscriptRowsModel::TimeTextRole).toString(), QStringLiteral("0:04 \u2013 0:08"));
    EXPECT_EQ(first.data(TranscriptRowsModel::StartTimeRole).toDouble(), 4.0);

    // The same segments again change nothing; another text remakes the rows.
    const QList<TranscriptSegment> held = segmentsOf({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(rows.setSegments(held));
    EXPECT_FALSE(rows.setSegments(held));
    QList<TranscriptSegment> edited = held;
    edited[1].text = QStringLiteral("c");
    EXPECT_TRUE(rows.setSegments(edited));
    EXPECT_EQ(shownTexts(rows), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
}

// The open document follows its own meeting's row only: a change, a removal or a new meeting
// elsewhere in the list tells the view nothing and leaves the rows alone; its own record's new
// title is shown without remaking rows whose segments stayed; a changed transcript remakes them.
TEST(MeetingDocumentModelLive, OnlyItsOwnMeetingsChangesReachTheDocument)
{
    QuickTestApp app;
    corvinta::test::MeetingRecipe ours;
    ours.title = QStringLiteral("Ours");
    ours.transcript = {QStringLiteral("we agreed"), QStringLiteral("to ship")};
    corvinta::test::MeetingRecipe other;
    other.title = QStringLiteral("Other");
    other.transcript = {QStringLiteral("hello")};
    corvinta::test::MeetingRecipe third = other;
    third.title = QStringLiteral("Third");
    AppState* state = app.makeAppState([&](const QString& data) {
        return QList<Meeting>{corvinta::test::makeMeeting(other, data),
                              corvinta::test::makeMeeting(ours, data),
                              corvinta::test::makeMeeting(third, data)};
    });
    // The list keeps its own order (newest first): the meetings are found by title.
    const auto named = [state](const QString& title) {
        for (const Meeting& m : state->meetings()) {
            if (m.title == title)
                return m;
        }
        return Meeting(QUuid());
    };
    const Meeting stored = named(QStringLiteral("Ours"));
    ASSERT_FALSE(stored.id.isNull());
    MeetingDocumentModel doc;
    doc.setAppState(state);
    doc.setMeetingId(stored.idText());
    TranscriptRowsModel* rows = doc.transcriptRows();
    ASSERT_EQ(rows->count(), 2);
    QSignalSpy meeting(&doc, &MeetingDocumentModel::meetingChanged);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);

    Meeting renamedOther = named(QStringLiteral("Other"));
    renamedOther.title = QStringLiteral("Other, renamed");
    ASSERT_TRUE(state->meetingModel()->replace(renamedOther));
    state->deleteMeetingById(named(QStringLiteral("Third")).idText());
    Meeting fresh;
    fresh.title = QStringLiteral("New");
    state->meetingModel()->prepend(fresh);
    EXPECT_EQ(meeting.count(), 0);
    EXPECT_EQ(resets.count() + removed.count() + inserted.count(), 0);
    EXPECT_EQ(doc.title(), QStringLiteral("Ours"));

    Meeting renamed = doc.liveMeeting();
    renamed.title = QStringLiteral("Ours, renamed");
    ASSERT_TRUE(state->meetingModel()->replace(renamed));
    EXPECT_EQ(meeting.count(), 1);
    EXPECT_EQ(doc.title(), QStringLiteral("Ours, renamed"));
    EXPECT_EQ(resets.count(), 0);

    renamed.transcriptSegments[1].text = QStringLiteral("to ship on Friday");
    ASSERT_TRUE(state->meetingModel()->replace(renamed));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(rows->index(1).data(TranscriptRowsModel::SegmentTextRole).toString(),
              QStringLiteral("to ship on Friday"));

    // Its own removal: the document keeps showing the record as it was opened.
    state->deleteMeetingById(stored.idText());
    EXPECT_EQ(meeting.count(), 3);
    EXPECT_EQ(doc.title(), QStringLiteral("Ours"));
}

// ---- the export from the document ---------------------------------------------------------------

namespace {

// A document's exporter over a real application state holding one meeting with notes, and a
// folder of its own for the files it writes. Markdown exports write on a worker thread; the
// exporter reports on the main thread.
class MeetingExporterFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        corvinta::test::MeetingRecipe recipe;
        recipe.title = QStringLiteral("Roadmap review");
        recipe.summary = QStringLiteral("## Decisions\n- Ship in May");
        m_state = m_app.makeAppState(
            [&](const QString& data) { return QList<Meeting>{corvinta::test::makeMeeting(recipe, data)}; });
        m_exporter.setAppState(m_state);
        m_exporter.setMeetingId(m_state->meetings().first().idText());
    }
    QString outputFile(const QString& name) const { return m_output.filePath(name); }
    static QVariantList notesOnly() { return {false, true, false, false, false, false}; }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QuickTestApp m_app;
    AppState* m_state = nullptr;
    MeetingExporter m_exporter;
    QTemporaryDir m_output;
};

struct FileNameCase
{
    const char* title;
    const char* fileName;
};

} // namespace

// The proposed file keeps every character of the title that a file name may hold: "#", "%"
// and "?" are no URL syntax once the URL is made from the path.
TEST_F(MeetingExporterFlow, ProposedFileKeepsTheWholeName)
{
    const FileNameCase cases[] = {
        {"Notes #3", "Notes #3.pdf"}, {"50% done", "50% done.pdf"},     {"Why? Because", "Why- Because.pdf"},
        {"#1 % ? &", "#1 % - &.pdf"}, {"Q3/Q4 plan", "Q3-Q4 plan.pdf"},
    };
    const QString folder = m_output.filePath(QStringLiteral("My Files #2"));
    for (const FileNameCase& c : cases) {
        corvinta::test::MeetingRecipe recipe;
        recipe.title = QString::fromUtf8(c.title);
        AppState* state = m_app.makeAppState(
            [&](const QString& data) { return QList<Meeting>{corvinta::test::makeMeeting(recipe, data)}; });
        MeetingExporter exporter;
        exporter.setAppState(state);
        exporter.setMeetingId(state->meetings().first().idText());
        ASSERT_EQ(exporter.title(), recipe.title);
        const QUrl url = exporter.proposedFileUrl(QUrl::fromLocalFile(folder), MeetingExporter::Pdf);
        EXPECT_TRUE(url.isLocalFile()) << c.title;
        EXPECT_EQ(url.toLocalFile(), folder + u'/' + QString::fromUtf8(c.fileName)) << c.title;
        EXPECT_EQ(url.fileName(), QString::fromUtf8(c.fileName)) << c.title;
    }
}

// A file that is there is replaced only once the user says so; "Cancel" leaves it as it was.
TEST_F(MeetingExporterFlow, AnExistingFileIsReplacedOnlyWhenConfirmed)
{
    const QString path = outputFile(QStringLiteral("Roadmap review.md"));
    write(path, "earlier file");
    QSignalSpy finished(&m_exporter, &MeetingExporter::finished);
    QSignalSpy asking(&m_exporter, &MeetingExporter::replaceFileNameChanged);

    m_exporter.start(notesOnly(), MeetingExporter::Markdown, QUrl::fromLocalFile(path));
    EXPECT_EQ(m_exporter.replaceFileName(), QStringLiteral("Roadmap review.md"));
    EXPECT_FALSE(m_exporter.busy());
    EXPECT_EQ(asking.size(), 1);
    m_exporter.cancelReplace();
    EXPECT_EQ(m_exporter.replaceFileName(), QString());
    m_exporter.confirmReplace(); // nothing waits any more
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(contents(path), QByteArray("earlier file"));

    m_exporter.start(notesOnly(), MeetingExporter::Markdown, QUrl::fromLocalFile(path));
    ASSERT_EQ(m_exporter.replaceFileName(), QStringLiteral("Roadmap review.md"));
    m_exporter.confirmReplace();
    EXPECT_EQ(m_exporter.replaceFileName(), QString());
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return finished.size() == 1; }, 60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool()) << finished.at(0).at(2).toString().toStdString();
    EXPECT_TRUE(contents(path).contains("Ship in May"));
    EXPECT_EQ(m_exporter.errorMessage(), QString());
}

// A new file is written at once, without a question.
TEST_F(MeetingExporterFlow, ANewFileIsWrittenWithoutAsking)
{
    const QString path = outputFile(QStringLiteral("Notes #3 50%.md"));
    QSignalSpy finished(&m_exporter, &MeetingExporter::finished);
    QSignalSpy asking(&m_exporter, &MeetingExporter::replaceFileNameChanged);
    m_exporter.start(notesOnly(), MeetingExporter::Markdown, QUrl::fromLocalFile(path));
    EXPECT_EQ(asking.size(), 0);
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return finished.size() == 1; }, 60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(contents(path).contains("Ship in May"));
}

// A failed export leaves the service's sentence for the user until it is dismissed; the next
// export that goes well says nothing.
TEST_F(MeetingExporterFlow, AFailureLeavesTheServicesSentence)
{
    const QString plainFile = outputFile(QStringLiteral("plain"));
    write(plainFile, "not a folder");
    const QString path = plainFile + QStringLiteral("/Roadmap review.md");
    QSignalSpy finished(&m_exporter, &MeetingExporter::finished);
    QSignalSpy shown(&m_exporter, &MeetingExporter::errorMessageChanged);
    m_exporter.start(notesOnly(), MeetingExporter::Markdown, QUrl::fromLocalFile(path));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return finished.size() == 1; }, 60000));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    const QString message = m_exporter.errorMessage();
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Couldn't export the Markdown file to \u201cRoadmap review.md\u201d: ")))
        << message.toStdString();
    EXPECT_GT(message.size(),
              QStringLiteral("Couldn't export the Markdown file to \u201cRoadmap review.md\u201d: ").size());
    EXPECT_EQ(finished.at(0).at(2).toString(), message);
    EXPECT_EQ(shown.size(), 1);
    m_exporter.dismissError();
    EXPECT_EQ(m_exporter.errorMessage(), QString());

    m_exporter.start(notesOnly(), MeetingExporter::Markdown,
                     QUrl::fromLocalFile(outputFile(QStringLiteral("ok.md"))));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return finished.size() == 2; }, 60000));
    EXPECT_TRUE(finished.at(1).at(0).toBool());
    EXPECT_EQ(m_exporter.errorMessage(), QString());
}

// An export whose meeting was deleted before it began writes nothing and says why, whether
// the meeting went while the save dialog was open or while the replacement waited.
TEST_F(MeetingExporterFlow, AnExportOfADeletedMeetingSaysSo)
{
    const QString existing = outputFile(QStringLiteral("Roadmap review.pdf"));
    write(existing, "earlier file");
    QSignalSpy finished(&m_exporter, &MeetingExporter::finished);
    m_exporter.start(notesOnly(), MeetingExporter::Pdf, QUrl::fromLocalFile(existing));
    ASSERT_EQ(m_exporter.replaceFileName(), QStringLiteral("Roadmap review.pdf"));
    m_state->deleteMeeting(m_state->meetings().first());
    m_exporter.confirmReplace();
    EXPECT_EQ(
        m_exporter.errorMessage(),
        QStringLiteral("Couldn't export the PDF to \u201cRoadmap review.pdf\u201d: the meeting was deleted"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(contents(existing), QByteArray("earlier file"));
    m_exporter.dismissError();

    // Deleted before the file was chosen: no question about replacing, the same sentence.
    m_exporter.start(notesOnly(), MeetingExporter::Markdown, QUrl::fromLocalFile(existing));
    EXPECT_EQ(m_exporter.replaceFileName(), QString());
    EXPECT_EQ(
        m_exporter.errorMessage(),
        QStringLiteral(
            "Couldn't export the Markdown file to \u201cRoadmap review.pdf\u201d: the meeting was deleted"));
    const QString fresh = outputFile(QStringLiteral("fresh.md"));
    m_exporter.start(notesOnly(), MeetingExporter::Markdown, QUrl::fromLocalFile(fresh));
    EXPECT_EQ(finished.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

// A meeting without screenshots gets no screenshot folder from being shown or exported.
TEST_F(MeetingExporterFlow, AnExportMakesNoScreenshotFolder)
{
    const QUuid id = m_state->meetings().first().id;
    const QString folder = m_state->screenshotsPath(id);
    ASSERT_FALSE(folder.isEmpty());
    MeetingDocumentModel document;
    document.setAppState(m_state);
    document.setMeetingId(id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(document.screenshotsFolder(), folder);
    QSignalSpy finished(&m_exporter, &MeetingExporter::finished);
    m_exporter.start({true, true, true, true, true, true}, MeetingExporter::Markdown,
                     QUrl::fromLocalFile(outputFile(QStringLiteral("notes.md"))));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return finished.size() == 1; }, 60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The save dialog starts in a folder that is there: the documents folder, or the home folder
// when the home has none.
TEST(MeetingExportDefaults, TheSaveDialogStartsInAFolderThatIsThere)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Only the test's own home is changed.
    ASSERT_TRUE(documents.startsWith(corvinta::test::homeDir() + u'/')) << documents.toStdString();
    QDir(documents).removeRecursively();
    EXPECT_EQ(MeetingExporter::documentsFolder().toLocalFile(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(MeetingExporter::documentsFolder().toLocalFile(), documents);
    QDir(documents).removeRecursively();
}

// A name typed into the save dialog names the file, whatever characters it holds: the dialog
// hands it over joined to its folder in a URL without a scheme (as built here), a file picked
// from its list as that file's URL.
TEST(MeetingExportDefaults, TheTypedNameIsTheFileWritten)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/home/ana/My Documents"));
    const auto typed = [&folder](const QString& text) { return QUrl(folder.path() + u'/' + text); };
    const QString home = QDir::homePath();
    struct Case
    {
        QUrl selected;
        int format;
        QString path;
    };
    // clang-format off
    const Case cases[] = {
        {typed(QStringLiteral("notes.md")), MeetingExporter::Markdown, QStringLiteral("/home/ana/My Documents/notes.md")},
        {typed(QStringLiteral("notes")), MeetingExporter::Markdown, QStringLiteral("/home/ana/My Documents/notes.md")},
        {typed(QStringLiteral("notes")), MeetingExporter::Pdf, QStringLiteral("/home/ana/My Documents/notes.pdf")},
        {typed(QStringLiteral("notes.txt")), MeetingExporter::Markdown, QStringLiteral("/home/ana/My Documents/notes.txt")},
        {typed(QStringLiteral("Notes #3: 50% done?")), MeetingExporter::Pdf, QStringLiteral("/home/ana/My Documents/Notes #3: 50% done?.pdf")},
        {typed(QStringLiteral("what?.md")), MeetingExporter::Markdown, QStringLiteral("/home/ana/My Documents/what?.md")},
        {typed(QStringLiteral("Überblick é.md")), MeetingExporter::Markdown, QStringLiteral("/home/ana/My Documents/Überblick é.md")},
        {typed(QStringLiteral("/var/tmp/out.md")), MeetingExporter::Markdown, QStringLiteral("/var/tmp/out.md")},
        {typed(QStringLiteral("sub/../other/out")), MeetingExporter::Pdf, QStringLiteral("/home/ana/My Documents/other/out.pdf")},
        {typed(QStringLiteral("~/out.md")), MeetingExporter::Markdown, home + QStringLiteral("/out.md")},
        {typed(QStringLiteral("")), MeetingExporter::Markdown, QString()},
        {typed(QStringLiteral("  ")), MeetingExporter::Markdown, QString()},
        {QUrl::fromLocalFile(QStringLiteral("/srv/a#b.pdf")), MeetingExporter::Pdf, QStringLiteral("/srv/a#b.pdf")},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(MeetingExporter::chosenFilePath(folder, c.selected, c.format), c.path)
            << c.selected.toString().toStdString();
    // The root folder: the dialog's "/" + "/" + name reads as a host.
    EXPECT_EQ(MeetingExporter::chosenFilePath(QUrl::fromLocalFile(QStringLiteral("/")),
                                              QUrl(QStringLiteral("//out.md")), MeetingExporter::Markdown),
              QStringLiteral("/out.md"));
}
