/*
 * Checks how RecordJson reads meeting files singly and in batches, decodes the older array form
 * and writes files atomically. One helper turns fixture names into paths under the source tree,
 * and the same good and broken fixtures serve the single read, the batch read and the array, so an
 * error text seen in one test can be followed into the next. Only the write test creates files,
 * inside a temporary folder that is removed with the test.
 */
#include "RecordJson.h"
#include "RecordTestHelpers.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

QString fixture(const char* name)
{
    return corvinta::test::sourceDir() + u"/tests/fixtures/meetings/"_s + QString::fromLatin1(name);
}

// Sample meeting files as they may lie in the meetings folder: each reads or fails on its own.
struct SampleFileCase
{
    // Name inside the fixture folder; missing.json names a file that is not there, which is how
    // the cannot-read error is reached.
    const char* file;
    const char* titleOrError; // the title when it reads, otherwise a part of the error
    bool reads;
};

// GoogleTest finds PrintTo through the argument's namespace and shows the file name in a failure
// instead of the struct's raw bytes.
void PrintTo(const SampleFileCase& c, std::ostream* os)
{
    *os << c.file;
}

class SampleMeetingFile : public ::testing::TestWithParam<SampleFileCase>
{
};

TEST_P(SampleMeetingFile, ReadsOrFailsAlone)
{
    const RecordResult<Meeting> meeting = RecordJson::readMeetingFile(fixture(GetParam().file));
    ASSERT_EQ(bool(meeting), GetParam().reads) << meeting.error().toStdString();
    if (meeting) {
        EXPECT_EQ(meeting->title, QString::fromUtf8(GetParam().titleOrError));
    } else {
        // A partial match, so the error may carry more around the expected words.
        EXPECT_TRUE(meeting.error().contains(QString::fromUtf8(GetParam().titleOrError)))
            << meeting.error().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, SampleMeetingFile,
    ::testing::Values(
        // Written by the application: every key, indented.
        SampleFileCase{"0B1A4C2E-7D3F-4E5A-9B6C-1D2E3F4A5B6C.json", "Launch planning", true},
        // Lower-case id, nulls for optionals, a key of a later version.
        SampleFileCase{"4C5D6E7F-8091-4A2B-8C3D-4E5F60718293.json", "Quick call", true},
        // Its second segment has no confidence: only this meeting fails.
        SampleFileCase{"5D6E7F80-91A2-4B3C-9D4E-5F6071829304.json",
                       "transcriptSegments[1]: key \"confidence\" is missing", false},
        SampleFileCase{"6E7F8091-A2B3-4C4D-AE5F-607182930415.json",
                       "key \"date\" is not an ISO-8601 date-time", false},
        SampleFileCase{"7F8091A2-B3C4-4D5E-BF60-718293041526.json", "not valid JSON", false},
        SampleFileCase{"missing.json", "cannot read the file", false}));

TEST(SampleMeetingFile, ApplicationFileReadsInFull)
{
    const RecordResult<Meeting> meeting =
        RecordJson::readMeetingFile(fixture("0B1A4C2E-7D3F-4E5A-9B6C-1D2E3F4A5B6C.json"));
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->speakers.size(), 2);
    ASSERT_EQ(meeting->transcriptSegments.size(), 2);
    // The second segment has to name the second speaker by id, so mixing up the two ids or their
    // order would show.
    EXPECT_EQ(meeting->transcriptSegments.at(1).speakerId, meeting->speakers.at(1).id);
    EXPECT_EQ(meeting->fullTranscript(), u"Let's plan the launch. March works for us."_s);
    EXPECT_EQ(meeting->formattedDuration(), u"45:10"_s);
}

TEST(SampleMeetingFile, ManyFilesReadInTheirOrderEachOnItsOwn)
{
    // Repeated so that several pool threads share the work.
    QStringList paths;
    QList<bool> reads;
    // Each round adds fail, read, fail, read, so the index modulo 4 tells the expected result: 20
    // rounds give 80 paths, and index 5 is the good fixture of round 1.
    for (int round = 0; round < 20; ++round) {
        paths << fixture("5D6E7F80-91A2-4B3C-9D4E-5F6071829304.json")
              << fixture("0B1A4C2E-7D3F-4E5A-9B6C-1D2E3F4A5B6C.json") << fixture("missing.json")
              << fixture("4C5D6E7F-8091-4A2B-8C3D-4E5F60718293.json");
        reads << false << true << false << true;
    }
    const QList<RecordResult<Meeting>> results = RecordJson::readMeetingFiles(paths);
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(results.size(), paths.size());
    for (qsizetype i = 0; i < results.size(); ++i) {
        ASSERT_EQ(bool(results.at(i)), reads.at(i)) << i;
        if (i % 4 == 1) {
            EXPECT_EQ(results.at(i)->title, u"Launch planning"_s);
        }
        if (i % 4 == 3) {
            EXPECT_EQ(results.at(i)->title, u"Quick call"_s);
        }
    }
    EXPECT_TRUE(RecordJson::readMeetingFiles({}).isEmpty());
}

TEST(MeetingList, LegacyArrayFailsWhenOneMeetingFails)
{
    QFile good(fixture("0B1A4C2E-7D3F-4E5A-9B6C-1D2E3F4A5B6C.json"));
    QFile bad(fixture("5D6E7F80-91A2-4B3C-9D4E-5F6071829304.json"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly) && bad.open(QIODevice::ReadOnly));
    const QByteArray goodBytes = good.readAll();
    const QByteArray badBytes = bad.readAll();

    // The raw file bytes are spliced between brackets, so indentation inside the elements is
    // accepted, and the same meeting twice still reads as two entries.
    const RecordResult<QList<Meeting>> both =
        RecordJson::decodeMeetingList('[' + goodBytes + ',' + goodBytes + ']');
    ASSERT_TRUE(both) << both.error().toStdString();
    EXPECT_EQ(both->size(), 2);
    const RecordResult<QList<Meeting>> spoilt =
        RecordJson::decodeMeetingList('[' + goodBytes + ',' + badBytes + ']');
    ASSERT_FALSE(spoilt);
    // The list puts the element's index in front of the meeting's own error, so the bad segment of
    // the second element starts with [1]: transcriptSegments[1].
    EXPECT_TRUE(spoilt.error().startsWith(u"[1]: transcriptSegments[1]"_s)) << spoilt.error().toStdString();
}

TEST(AtomicWrite, ReplacesWholeOrLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.json"_s);
    ASSERT_TRUE(RecordJson::writeFileAtomically(path, QByteArray("first")));
    // The name is already taken here, and reading it back must give only the new bytes.
    ASSERT_TRUE(RecordJson::writeFileAtomically(path, QByteArray("second")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    file.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"a.json"_s}); // no temporary left behind

    // The folder gone does not exist and the writer does not create it, so the call fails with a
    // reason.
    const RecordResult<void> noFolder = RecordJson::writeFileAtomically(dir.filePath(u"gone/a.json"_s), "x");
    EXPECT_FALSE(noFolder);
    EXPECT_FALSE(noFolder.error().isEmpty());
}

} // namespace
