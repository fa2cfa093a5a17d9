// Levels, file names, capture modes and error texts of the audio capture, the recording's
// clock, and the mix of the working files a quit kept.
#include "AudioFileTools.h"
#include "AudioLevels.h"
#include "AudioRecordingError.h"
#include "AudioRecordingService.h"
#include "CaptureMode.h"
#include "RecordingClock.h"
#include "RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace corvinta;

namespace {

struct LevelCase
{
    const char* name;
    std::vector<float> samples;
    // No value means that no level is expected at all, which differs from a level of 0 for
    // silence.
    std::optional<float> expected;
};

class LevelTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(LevelTest, IsFiveTimesTheRmsCappedAtOne)
{
    const LevelCase& c = GetParam();
    const auto level = audiolevels::levelOfSamples(c.samples.data(), c.samples.size());
    // Compared first, so that the value is read below only where both sides have one.
    ASSERT_EQ(level.has_value(), c.expected.has_value());
    if (c.expected) {
        EXPECT_NEAR(*level, *c.expected, 1e-4);
    }
}

// One period takes 48 samples, so 4800 samples are 100 whole periods and the RMS is the amplitude
// divided by sqrt(2), with no remainder from a cut period.
std::vector<float> sine(float amplitude, int n)
{
    std::vector<float> s(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = amplitude * float(std::sin(2 * M_PI * i / 48.0));
    return s;
}

// The quiet sine gives 0.1 / 1.414 * 5, about 0.354. The loud one would give about 1.77 and is
// capped at 1. The negative full scale shows that the sign does not matter, and an empty buffer
// has no level.
INSTANTIATE_TEST_SUITE_P(
    Buffers, LevelTest,
    ::testing::Values(LevelCase{"FullScale", std::vector<float>(512, 1.0f), 1.0f},
                      LevelCase{"FullScaleNegative", std::vector<float>(512, -1.0f), 1.0f},
                      LevelCase{"Silence", std::vector<float>(512, 0.0f), 0.0f},
                      LevelCase{"QuietSine", sine(0.1f, 4800), float(0.1 / std::sqrt(2.0) * 5)},
                      LevelCase{"LoudSineIsCapped", sine(0.5f, 4800), 1.0f},
                      LevelCase{"Empty", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LevelTest, MicrophoneLevelReadsTheFirstChannelOnly)
{
    const std::vector<float> leftLoud{1, 0, 1, 0, 1, 0};
    const std::vector<float> rightLoud{0, 1, 0, 1, 0, 1};
    // Samples are interleaved: three frames of two channels, with the first channel at positions
    // 0, 2 and 4. Its RMS of 1 times five is capped at 1.
    EXPECT_FLOAT_EQ(*audiolevels::levelOfFirstChannel(leftLoud.data(), 3, 2), 1.0f);
    // The other channel is at full scale here and must not leak into the level.
    EXPECT_FLOAT_EQ(*audiolevels::levelOfFirstChannel(rightLoud.data(), 3, 2), 0.0f);
    // With zero frames there is nothing to measure, so the result is empty and not 0.
    EXPECT_FALSE(audiolevels::levelOfFirstChannel(leftLoud.data(), 0, 2));
}

TEST(LevelTest, HistoryKeepsTheLatest300)
{
    QList<float> history;
    // Appends 0 to 300, one more than fits: the oldest value, 0, falls out and 1 to 300 remain in
    // order.
    for (int i = 0; i < 301; ++i)
        audiolevels::appendLevel(history, float(i));
    ASSERT_EQ(history.size(), 300);
    EXPECT_EQ(history.first(), 1.0f);
    EXPECT_EQ(history.last(), 300.0f);
}

TEST(RecordingFilesTest, TimeStampIsUtcIsoWithDashes)
{
    // The 480 milliseconds are dropped from the stamp, so two recordings begun within the same
    // second would get the same one.
    const QDateTime utc(QDate(2026, 12, 15), QTime(9, 5, 7, 480), QTimeZone::utc());
    EXPECT_EQ(recordingfiles::timeStamp(utc), QStringLiteral("2026-12-15T09-05-07Z"));
    // The same instant written with an offset: 11:05:07 at two hours ahead is 09:05:07 UTC, so the
    // stamp does not depend on the time zone.
    const QDateTime plusTwo(QDate(2026, 12, 15), QTime(11, 5, 7), QTimeZone(2 * 3600));
    EXPECT_EQ(recordingfiles::timeStamp(plusTwo), QStringLiteral("2026-12-15T09-05-07Z"));

    const QString stamp = recordingfiles::timeStamp(utc);
    // The flag chooses the extension: .m4a when it is true, .caf when it is false.
    EXPECT_EQ(recordingfiles::finalFileName(stamp, true), QStringLiteral("meeting_2026-12-15T09-05-07Z.m4a"));
    EXPECT_EQ(recordingfiles::finalFileName(stamp, false),
              QStringLiteral("meeting_2026-12-15T09-05-07Z.caf"));
    EXPECT_EQ(recordingfiles::systemWorkingFileName(stamp),
              QStringLiteral(".tmp_sys_2026-12-15T09-05-07Z.caf"));
    EXPECT_EQ(recordingfiles::microphoneWorkingFileName(stamp),
              QStringLiteral(".tmp_mic_2026-12-15T09-05-07Z.caf"));
    // And back from each name to its stamp; other names have none.
    for (const QString& name :
         {recordingfiles::finalFileName(stamp, true), recordingfiles::finalFileName(stamp, false),
          recordingfiles::systemWorkingFileName(stamp), recordingfiles::microphoneWorkingFileName(stamp)})
        EXPECT_EQ(recordingfiles::timeStampOf(name), stamp) << name.toStdString();
    // These fail in different ways: no known prefix, nothing between prefix and extension, a
    // working prefix with the final extension, and a prefix that is not at the start.
    for (const QString& name : {QStringLiteral("notes.json"), QStringLiteral("meeting_.m4a"),
                                QStringLiteral(".tmp_sys_x.m4a"), QStringLiteral("x_meeting_a.m4a")})
        EXPECT_EQ(recordingfiles::timeStampOf(name), QString()) << name.toStdString();
}

struct OrphanCase
{
    const char* name;
    QStringList files;       // in the recordings folder
    QStringList namedStamps; // stamps that meetings name
    // "stamp audio microphone" per orphan, oldest first; "-" for no microphone.
    QStringList expected;
};

class OrphanedRecordingsTest : public ::testing::TestWithParam<OrphanCase>
{
};

TEST_P(OrphanedRecordingsTest, FindsEachRecordingNoMeetingNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString& name : GetParam().files) {
        // The files are created empty, since the search for orphans goes by their names.
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The second argument holds the stamps that are already taken; a recording whose stamp is
    // among them is not an orphan.
    const QList<recordingfiles::OrphanedRecording> orphans = recordingfiles::orphanedRecordings(
        dir.path(), QSet<QString>(GetParam().namedStamps.cbegin(), GetParam().namedStamps.cend()));
    QStringList found;
    for (const recordingfiles::OrphanedRecording& orphan : orphans) {
        EXPECT_EQ(QFileInfo(orphan.audioPath).absolutePath(), QDir(dir.path()).absolutePath());
        // Each orphan is flattened to one string, so a mismatch prints readably and the comparison
        // below checks the order too.
        found << orphan.stamp + u' ' + QFileInfo(orphan.audioPath).fileName() + u' ' +
                     (orphan.microphonePath.isEmpty() ? QStringLiteral("-")
                                                      : QFileInfo(orphan.microphonePath).fileName());
    }
    EXPECT_EQ(found, GetParam().expected);
    // Finding never moves or removes a file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), GetParam().files.size());
}

const QString kA = QStringLiteral("2026-12-15T09-05-07Z");
const QString kB = QStringLiteral("2026-12-16T10-00-00Z");

// For one stamp the system track comes first, with the microphone track beside it; a final file
// next to them may be an unfinished mix and is passed over. A final file or a microphone track on
// its own is reported as the audio. "meeting_x" has no valid stamp, and month 13 has the right
// shape but is no date. The last case lists the later file first, so the order must come from the
// stamps.
INSTANTIATE_TEST_SUITE_P(
    Recordings, OrphanedRecordingsTest,
    ::testing::Values(
        OrphanCase{"SystemAndMicrophoneTracksPairByStamp",
                   {u".tmp_sys_"_qs + kA + u".caf"_qs, u".tmp_mic_"_qs + kA + u".caf"_qs},
                   {},
                   {kA + u" .tmp_sys_"_qs + kA + u".caf .tmp_mic_"_qs + kA + u".caf"_qs}},
        OrphanCase{"MicrophoneRecordingWrittenStraightToItsName",
                   {u"meeting_"_qs + kA + u".caf"_qs},
                   {},
                   {kA + u" meeting_"_qs + kA + u".caf -"_qs}},
        OrphanCase{"SystemTrackOutranksAMixKilledBeforeItRemovedIt",
                   {u".tmp_sys_"_qs + kA + u".caf"_qs, u".tmp_mic_"_qs + kA + u".caf"_qs,
                    u"meeting_"_qs + kA + u".m4a"_qs},
                   {},
                   {kA + u" .tmp_sys_"_qs + kA + u".caf .tmp_mic_"_qs + kA + u".caf"_qs}},
        OrphanCase{"FinishedMixWhoseMeetingWasNeverWritten",
                   {u"meeting_"_qs + kA + u".m4a"_qs},
                   {},
                   {kA + u" meeting_"_qs + kA + u".m4a -"_qs}},
        OrphanCase{"MicrophoneTrackAlone",
                   {u".tmp_mic_"_qs + kA + u".caf"_qs},
                   {},
                   {kA + u" .tmp_mic_"_qs + kA + u".caf -"_qs}},
        OrphanCase{"NamedStampsAndOtherFilesAreLeftOut",
                   {u".tmp_sys_"_qs + kA + u".caf"_qs, u"meeting_"_qs + kB + u".caf"_qs, u"notes.txt"_qs,
                    u"meeting_x.m4a"_qs, u".tmp_sys_2026-13-40T99-00-00Z.caf"_qs},
                   {kA},
                   {kB + u" meeting_"_qs + kB + u".caf -"_qs}},
        OrphanCase{"OldestFirst",
                   {u"meeting_"_qs + kB + u".caf"_qs, u".tmp_sys_"_qs + kA + u".caf"_qs},
                   {},
                   {kA + u" .tmp_sys_"_qs + kA + u".caf -"_qs, kB + u" meeting_"_qs + kB + u".caf -"_qs}}),
    [](const ::testing::TestParamInfo<OrphanCase>& info) { return std::string(info.param.name); });

TEST(RecordingFilesTest, StartTimeOfAStampIsTheTimeItWasMadeFrom)
{
    // Made without milliseconds on purpose: the stamp drops them, and the time read back would
    // otherwise not be equal.
    const QDateTime utc(QDate(2026, 12, 15), QTime(9, 5, 7), QTimeZone::utc());
    EXPECT_EQ(recordingfiles::startTimeOf(recordingfiles::timeStamp(utc)), utc);
    // The form with colons is ordinary ISO but not the form of a stamp, and 30 February fits the
    // pattern without being a date; both give an invalid time.
    for (const QString& text : {QString(), QStringLiteral("2026-12-15T09:05:07Z"), QStringLiteral("x"),
                                QStringLiteral("2026-02-30T09-05-07Z")})
        EXPECT_FALSE(recordingfiles::startTimeOf(text).isValid()) << text.toStdString();
}

// The recording's clock on time the test sets by hand: the start call at 0 s, pauses, and the
// moment the sound's first frame was captured once the recorder reports it.
struct ClockCase
{
    const char* name;
    std::optional<double> soundBegan;
    std::vector<std::pair<double, double>> pauses; // [begin, end); an end of -1 leaves it open
    double readAt;
    double expected;
};

class RecordingClockTest : public ::testing::TestWithParam<ClockCase>
{
protected:
    static RecordingClock::TimePoint at(double seconds)
    {
        // The clock counts in whole ticks, so fractional seconds need an explicit cast to its
        // duration.
        return RecordingClock::TimePoint(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
    }
};

TEST_P(RecordingClockTest, CountsFromTheSoundsFirstFrameWithoutThePauses)
{
    const ClockCase& row = GetParam();
    // Captured by reference in the clock's time source, so assigning to it moves time for the
    // clock.
    double now = 0;
    RecordingClock clock(
        at(0), [&] { return at(now); },
        [&]() -> std::optional<RecordingClock::TimePoint> {
            // The first frame is reported once the time has reached it. A pause that begins
            // earlier is therefore entered while the origin is still unknown, and how much of it
            // counts can be settled only later.
            if (row.soundBegan && now >= *row.soundBegan)
                return at(*row.soundBegan);
            return std::nullopt;
        });
    for (const auto& [begin, end] : row.pauses) {
        now = begin;
        clock.setPaused(true);
        // A negative end leaves the clock paused while time moves on to the reading.
        if (end >= 0) {
            now = end;
            clock.setPaused(false);
        }
    }
    now = row.readAt;
    EXPECT_DOUBLE_EQ(clock.seconds(), row.expected);
}

// The expected value is the reading minus the first frame minus the paused time after that frame.
// A pause from 1 to 2 with sound from 1.5 costs 0.5, so 5 - 1.5 - 0.5 = 3. With a pause left open
// at 4, the clock stands at 4 - 1.5 - 1 = 1.5 however late it is read. Without a reported frame it
// counts from the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingClockTest,
    ::testing::Values(ClockCase{"BeforeTheFirstFrameFromTheStart", std::nullopt, {}, 0.25, 0.25},
                      ClockCase{"FromTheFirstFrame", 1.5, {}, 5, 3.5},
                      ClockCase{"APauseAfterTheFirstFrameIsLeftOut", 1.5, {{2, 3}}, 5, 2.5},
                      ClockCase{"APauseBeforeTheFirstFrameIsNotCounted", 1.5, {{0.5, 1}}, 5, 3.5},
                      ClockCase{"OnlyThePartOfAPauseAfterTheFirstFrame", 1.5, {{1, 2}}, 5, 3},
                      ClockCase{"AnOpenPauseStandsAtItsBeginning", 1.5, {{2, 3}, {4, -1}}, 9, 1.5}),
    [](const auto& info) { return std::string(info.param.name); });

// A recorder that has let go of its recording no longer reports where its sound began: the
// clock keeps the origin it was told, so a snapshot finished after the stop is stamped alike.
TEST(RecordingClockTest, KeepsTheOriginOnceTheRecorderForgetsIt)
{
    using namespace std::chrono_literals;
    const RecordingClock::TimePoint start{};
    bool known = true;
    RecordingClock clock(
        start, [&] { return start + 10s; },
        [&]() -> std::optional<RecordingClock::TimePoint> {
            if (known)
                return start + 2s;
            return std::nullopt;
        });
    // This first reading is what lets the clock learn the origin: 10 - 2 = 8.
    EXPECT_DOUBLE_EQ(clock.seconds(), 8);
    // From here the recorder reports nothing; a clock that fell back to its start would read 10.
    known = false;
    EXPECT_DOUBLE_EQ(clock.seconds(), 8);
}

TEST(CaptureModeTest, RawValuesMatchExactly)
{
    // The order of the list is checked as well, not just its members.
    EXPECT_EQ(allCaptureModes(), (QList<CaptureMode>{CaptureMode::systemAudio, CaptureMode::microphone}));
    EXPECT_EQ(captureModeRawValue(CaptureMode::systemAudio), QStringLiteral("System Audio"));
    EXPECT_EQ(captureModeFromRawValue(u"Microphone"), CaptureMode::microphone);
    EXPECT_EQ(captureModeFromRawValue(u"System Audio"), CaptureMode::systemAudio);
    // The comparison is case-sensitive, and text that is not a raw value gives no mode instead of
    // a default one.
    EXPECT_EQ(captureModeFromRawValue(u"microphone"), std::nullopt);
    EXPECT_EQ(captureModeFromRawValue(u""), std::nullopt);
}

struct ErrorCase
{
    const char* name;
    AudioRecordingError error;
    const char16_t* text;
};

class ErrorTextTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ErrorTextTest, IsTheSentenceShown)
{
    EXPECT_EQ(GetParam().error.errorDescription(), QString::fromUtf16(GetParam().text));
    // what() carries the same sentence as UTF-8. The temporary byte array lives until the
    // comparison has ended, so its pointer stays valid for it.
    EXPECT_STREQ(GetParam().error.what(), QString::fromUtf16(GetParam().text).toUtf8().constData());
}

// engineStartFailed puts its own words before the detail it is given, while platformError shows
// the detail unchanged.
INSTANTIATE_TEST_SUITE_P(
    Errors, ErrorTextTest,
    ::testing::Values(
        ErrorCase{"EngineStartFailed",
                  AudioRecordingError::engineStartFailed(QStringLiteral("No such entity")),
                  u"Audio capture failed to start: No such entity"},
        ErrorCase{"NoInputDevice", AudioRecordingError::noInputDevice(),
                  u"No microphone found. Connect an audio input device and try again."},
        ErrorCase{
            "NoOutputMonitor", AudioRecordingError::noOutputMonitor(),
            u"No sound output found. System audio capture records the sound of the default output device; "
            u"connect or enable one, then try again."},
        ErrorCase{
            "SoundServerUnavailable", AudioRecordingError::soundServerUnavailable(),
            u"No sound server is running. System audio capture needs PulseAudio or PipeWire; start the sound "
            u"server, then try again."},
        ErrorCase{"AlreadyRecording", AudioRecordingError::alreadyRecording(),
                  u"A recording is already running. Stop it before starting a new one."},
        ErrorCase{"PlatformError", AudioRecordingError::platformError(QStringLiteral("Access denied")),
                  u"Access denied"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

struct SettleCase
{
    const char* name;
    // Whether the mix ran to its end; the test passes it on and also chooses the content of the
    // final file by it.
    bool completed;
    bool sys;
    bool mic;
    const char* finalContent; // nullptr: no final file is left
    bool sysLeft;
    bool micLeft;
    const char* audio;      // where the result says the recording is
    const char* microphone; // the microphone file it names beside it ("" for none)
};

class SettleTest : public ::testing::TestWithParam<SettleCase>
{
};

TEST_P(SettleTest, KeepsEveryRecordingTheMixDidNotHold)
{
    const SettleCase c = GetParam();
    QTemporaryDir dir;
    const QString sys = dir.path() + QStringLiteral("/.tmp_sys_x.caf");
    const QString mic = dir.path() + QStringLiteral("/.tmp_mic_x.caf");
    const QString final = dir.path() + QStringLiteral("/meeting_x.m4a");
    // ASSERT_TRUE leaves just this lambda when it fails, so the test itself would carry on after a
    // file that could not be written.
    auto write = [](const QString& path, const char* content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    if (c.sys)
        write(sys, "sys");
    if (c.mic)
        write(mic, "mic");
    // A failed mix may have left part of its output.
    write(final, c.completed ? "mixed" : "partial");
    const recordingfiles::SettledFiles settled =
        recordingfiles::settleAfterMixdown(sys, mic, final, c.completed);

    QFile f(final);
    if (c.finalContent) {
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(c.finalContent));
    } else {
        EXPECT_FALSE(f.exists()) << "a partial mix was left";
    }
    EXPECT_EQ(QFile::exists(sys), c.sysLeft);
    EXPECT_EQ(QFile::exists(mic), c.micLeft);
    // An empty name stands for an empty path, not for the folder itself.
    const auto pathOf = [&](const char* name) {
        return *name ? dir.path() + u'/' + QLatin1String(name) : QString();
    };
    EXPECT_EQ(settled.audio, pathOf(c.audio));
    EXPECT_EQ(settled.microphone, pathOf(c.microphone));
}

// A completed mix replaces both tracks. After a failed one the partial output goes: with two
// tracks both stay under their working names, while a single track takes over the final name,
// which is why the final file then reads "sys" or "mic".
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SettleTest,
    ::testing::Values(
        SettleCase{"MixCompleted", true, true, true, "mixed", false, false, "meeting_x.m4a", ""},
        // Both tracks stay apart, to be mixed later: the meeting keeps the microphone.
        SettleCase{"MixFailed", false, true, true, nullptr, true, true, ".tmp_sys_x.caf", ".tmp_mic_x.caf"},
        SettleCase{"MixFailedWithoutMicrophone", false, true, false, "sys", false, false, "meeting_x.m4a",
                   ""},
        SettleCase{"MixFailedWithoutSystemSound", false, false, true, "mic", false, false, "meeting_x.m4a",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

using namespace corvinta::test;

// The working files a quit kept: a 1 s system track (440 Hz) and a 0.5 s microphone track
// (1000 Hz), mixed as the stop would have placed them.
struct KeptMixCase
{
    const char* name;
    // Counted from the start of the system track; a negative value means that the microphone began
    // first.
    double microphoneStartSeconds;
    // Varied because the name of the mix is derived from the stamp in a working file's name.
    const char* systemName;
    bool cutMicrophone; // its second half lost on disk: reading it ends in an error
    bool mixed;
    double seconds;        // of the mix
    double microphoneFrom; // where the microphone's tone lies in the mix
    double systemFrom;     // where the system's tone lies in the mix
};

class KeptMixTest : public ::testing::TestWithParam<KeptMixCase>
{
};

TEST_P(KeptMixTest, PlacesTheMicrophoneWhereItBeganOrKeepsEveryFile)
{
    const KeptMixCase c = GetParam();
    QTemporaryDir dir;
    const QString sys = dir.path() + u'/' + QString::fromLatin1(c.systemName);
    const QString mic = dir.path() + QStringLiteral("/.tmp_mic_2026-12-16T08-00-00Z.caf");
    const QString final = dir.path() + QStringLiteral("/meeting_2026-12-16T08-00-00Z.m4a");
    // Qualified because this file has its own sine with two parameters, and an unqualified call
    // would find that one and stop looking.
    writeCaf(sys, 48000, 2, corvinta::test::sine(48000, 2, 1.0, 440));
    writeCaf(mic, 44100, 1, corvinta::test::sine(44100, 1, 0.5, 1000));
    if (c.cutMicrophone) {
        // Shortens the file without touching its beginning, which still describes the full length.
        QFile cut(mic);
        ASSERT_TRUE(cut.resize(cut.size() / 2));
    }

    const std::optional<QUrl> result = AudioRecordingService::mixKeptWorkingFiles(
        QUrl::fromLocalFile(sys), QUrl::fromLocalFile(mic), c.microphoneStartSeconds);
    // The working files stay for the caller, who removes them once its meeting points at the mix.
    EXPECT_TRUE(QFile::exists(sys));
    EXPECT_TRUE(QFile::exists(mic));
    if (!c.mixed) {
        EXPECT_FALSE(result);
        // The working files have names starting with a dot, so they are counted only if hidden
        // files are listed too.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "a final file was left";
        // The remaining checks need a mix, so the figures in the rows without one are placeholders
        // that are not read.
        return;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->toLocalFile(), final);
    const auto audio = decodeAudioFile(final);
    ASSERT_TRUE(audio);
    EXPECT_NEAR(audio->seconds(), c.seconds, 0.05);
    // The measured stretches keep 0.05 s away from both ends of each tone. With the microphone at
    // 0.75 its tone is measured from 0.80 to 1.20, and the system's from 0.05 to 0.95.
    EXPECT_GT(toneAmplitude(*audio, 1000, c.microphoneFrom + 0.05, c.microphoneFrom + 0.45), 0.3);
    EXPECT_GT(toneAmplitude(*audio, 440, c.systemFrom + 0.05, c.systemFrom + 0.95), 0.3);
    // Before its start the microphone is silent.
    if (c.microphoneFrom > 0.2) {
        // Measured up to 0.1 s before the tone starts, here 0 to 0.65. For a microphone that
        // starts at 0 the stretch would have a negative end, hence the condition.
        EXPECT_LT(toneAmplitude(*audio, 1000, 0.0, c.microphoneFrom - 0.1), 0.02);
    }
}

// The mix lasts until the later end: 0.75 + 0.5 = 1.25 when the microphone starts later. When it
// starts 0.75 earlier, the system track moves back by that much instead and ends at 0.75 + 1 =
// 1.75. The last row has two readable files but a system name that is not a working name, so
// nothing is mixed.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeptMixTest,
    ::testing::Values(
        KeptMixCase{"MicrophoneLater", 0.75, ".tmp_sys_2026-12-16T08-00-00Z.caf", false, true, 1.25, 0.75,
                    0.0},
        KeptMixCase{"MicrophoneFirst", -0.75, ".tmp_sys_2026-12-16T08-00-00Z.caf", false, true, 1.75, 0.0,
                    0.75},
        KeptMixCase{"MicrophoneCutShort", 0.0, ".tmp_sys_2026-12-16T08-00-00Z.caf", true, false, 0, 0, 0},
        KeptMixCase{"NotAWorkingFile", 0.0, "meeting_2026-12-16T08-00-00Z.caf", false, false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
