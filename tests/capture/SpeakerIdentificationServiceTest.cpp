/*
 * Checks how the speaker service gives transcript segments a speaker from the pauses between them,
 * and how it publishes the speakers it found. A table of pause lists is turned into one-second
 * segments, labelled, and compared speaker by speaker and segment by segment. Further tests cover
 * an empty input, the ids and signals of successive calls, and a call from a worker thread, where
 * the caller gets its result at once while the service's own list and signal wait for the main
 * thread.
 */
#include "SpeakerIdentificationService.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

using namespace corvinta;

namespace {

// Segments of one second each, separated by the given pauses (negative = overlap).
QList<TranscriptSegment> segmentsWithPauses(const std::vector<double>& pauses)
{
    // The loop runs once more than there are pauses, so n pauses give n + 1 segments and an empty
    // list gives one. With {2.0, 0.5} the segments lie at 10–11, 13–14 and 14.5–15.5.
    QList<TranscriptSegment> segments;
    double start = 10.0;
    for (size_t i = 0; i <= pauses.size(); ++i) {
        TranscriptSegment segment;
        segment.text = QStringLiteral("words %1").arg(i);
        segment.startTime = start;
        segment.endTime = start + 1.0;
        segment.confidence = 0.5;
        segments.append(segment);
        if (i < pauses.size())
            start = segment.endTime + pauses[i];
    }
    return segments;
}

struct PauseCase
{
    const char* name;
    std::vector<double> pauses;
    std::vector<int> speakerNumbers; // one-based, per segment
    int speakerCount;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const PauseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpeakerLabels : public ::testing::TestWithParam<PauseCase>
{
};

TEST_P(SpeakerLabels, FollowThePauses)
{
    SpeakerIdentificationService service;
    const QList<TranscriptSegment> input = segmentsWithPauses(GetParam().pauses);
    const SpeakerLabelling result = service.identifySpeakers(input);

    // Stops the test on a wrong count, because the loops below index the speakers by the numbers
    // in the table.
    ASSERT_EQ(result.speakers.size(), GetParam().speakerCount);
    for (qsizetype i = 0; i < result.speakers.size(); ++i) {
        EXPECT_EQ(result.speakers.at(i).label, QStringLiteral("Speaker %1").arg(i + 1));
        EXPECT_EQ(result.speakers.at(i).colorIndex, i);
    }
    ASSERT_EQ(result.segments.size(), input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        const TranscriptSegment& segment = result.segments.at(i);
        ASSERT_TRUE(segment.speakerId) << "segment " << i;
        const int number = GetParam().speakerNumbers.at(size_t(i));
        // Ids differ from run to run, so the table holds one-based positions: number 2 means the
        // speaker at index 1.
        EXPECT_EQ(*segment.speakerId, result.speakers.at(number - 1).id) << "segment " << i;
        // Nothing else of the segment changes.
        EXPECT_EQ(segment.id, input.at(i).id);
        EXPECT_EQ(segment.text, input.at(i).text);
        EXPECT_EQ(segment.startTime, input.at(i).startTime);
        EXPECT_EQ(segment.endTime, input.at(i).endTime);
        EXPECT_EQ(segment.confidence, input.at(i).confidence);
    }
    EXPECT_EQ(service.detectedSpeakers(), result.speakers);
}

// A pause must be longer than 1.5 s to move on to the next speaker, and after the third comes the
// first again. In "rotation" the pauses 2.0, 0.5, 3.0, 2.0 give 1, 2, 2, 3, 1. The threshold case
// is exact, since 11.0 + 1.5 has no rounding error in a double.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerLabels,
    ::testing::Values(PauseCase{"one_segment", {}, {1}, 1},
                      PauseCase{"rotation", {2.0, 0.5, 3.0, 2.0}, {1, 2, 2, 3, 1}, 3},
                      PauseCase{"exactly_the_threshold_keeps_the_speaker", {1.5, 1.5, 1.5}, {1, 1, 1, 1}, 1},
                      PauseCase{"just_over_the_threshold", {1.5000001}, {1, 2}, 2},
                      PauseCase{"all_short", {0.0, 0.2, 1.0, 1.49}, {1, 1, 1, 1, 1}, 1},
                      PauseCase{"overlaps_keep_the_speaker", {-0.5, -3.0}, {1, 1, 1}, 1},
                      PauseCase{"one_long_pause", {0.3, 4.0, 0.1}, {1, 1, 2, 2}, 2},
                      PauseCase{
                          "never_more_than_three", {2.0, 2.0, 2.0, 2.0, 2.0, 2.0}, {1, 2, 3, 1, 2, 3, 1}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeakerLabelsEmpty, ReturnsEmptyListsAndKeepsDetectedSpeakers)
{
    SpeakerIdentificationService service;
    const SpeakerLabelling first = service.identifySpeakers(segmentsWithPauses({2.0}));
    // Attached after the first call, so the count covers just the empty one.
    QSignalSpy changed(&service, &SpeakerIdentificationService::detectedSpeakersChanged);

    const SpeakerLabelling empty = service.identifySpeakers({});
    EXPECT_TRUE(empty.segments.isEmpty());
    EXPECT_TRUE(empty.speakers.isEmpty());
    EXPECT_EQ(service.detectedSpeakers(), first.speakers);
    EXPECT_EQ(changed.count(), 0);
}

TEST(SpeakerLabelsEmpty, FreshServiceHasNoSpeakers)
{
    SpeakerIdentificationService service;
    EXPECT_TRUE(service.detectedSpeakers().isEmpty());
    EXPECT_TRUE(service.identifySpeakers({}).speakers.isEmpty());
    EXPECT_TRUE(service.detectedSpeakers().isEmpty());
}

TEST(SpeakerLabelsPublishing, EachMeetingGetsNewSpeakersAndOneSignal)
{
    SpeakerIdentificationService service;
    QSignalSpy changed(&service, &SpeakerIdentificationService::detectedSpeakersChanged);
    const SpeakerLabelling first = service.identifySpeakers(segmentsWithPauses({}));
    EXPECT_EQ(changed.count(), 1);
    const SpeakerLabelling second = service.identifySpeakers(segmentsWithPauses({}));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_NE(first.speakers.at(0).id, second.speakers.at(0).id); // new ids for each meeting
}

TEST(SpeakerLabelsPublishing, WorkerCallPublishesOnTheMainThread)
{
    SpeakerIdentificationService service;
    QThread* const mainThread = QThread::currentThread();
    QThread* signalThread = nullptr;
    // A direct connection runs the lambda in whichever thread emits the signal, so it records
    // where publishing happened. A queued one would run in the service's thread whatever the
    // emitter was.
    QObject::connect(
        &service, &SpeakerIdentificationService::detectedSpeakersChanged, &service,
        [&] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);

    SpeakerLabelling result;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { result = service.identifySpeakers(segmentsWithPauses({3.0})); }));
    worker->setObjectName(QStringLiteral("speaker-test-worker"));
    worker->start();
    // wait() blocks the main thread without running its event loop, so a publication queued for
    // that thread cannot arrive before the check that the list is still empty.
    ASSERT_TRUE(worker->wait(5000));

    // Labelled on the worker, but not yet published: that waits for the main thread.
    EXPECT_EQ(result.speakers.size(), 2);
    EXPECT_TRUE(service.detectedSpeakers().isEmpty());
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return !service.detectedSpeakers().isEmpty(); }));
    EXPECT_EQ(signalThread, mainThread);
    EXPECT_EQ(service.detectedSpeakers(), result.speakers);
}

} // namespace
