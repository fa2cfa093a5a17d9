// The CAF writer, the decoder and the mixdown, on real files through FFmpeg.
#include "AudioFileReader.h"
#include "AudioFileTools.h"
#include "AudioImportFormats.h"
#include "AudioMixdown.h"
#include "AudioTestTools.h"
#include "CafFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace corvinta;

using namespace corvinta::test;

namespace {

// Checks sound files end to end: writes tones of known frequency, level and length into a
// temporary folder, passes them through the writer, the decoder or the mixdown, and measures what
// comes back. The fixture gives each test a folder of its own, so names such as out.m4a can recur
// without clashing. Uncompressed files are compared sample by sample, while resampled or AAC sound
// is judged by length and by the level of a tone within a time window. Parameterized fixtures
// derive from the same base and run one body over a table of formats, refused files or mixdown
// failures. ffmpeg and ffprobe serve as outside makers and judges of files.
class AudioFilesTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    // Removes the folder and what the test wrote there when the fixture is destroyed; GoogleTest
    // builds a new fixture for each test.
    QTemporaryDir m_dir;
};

struct CafFormat
{
    int rateHz;
    int channels;
};

// Joins the folder helper of AudioFilesTest to GetParam(); WithParamInterface is used because the
// base already derives from ::testing::Test.
class CafRoundTripTest : public AudioFilesTest, public ::testing::WithParamInterface<CafFormat>
{
};

TEST_P(CafRoundTripTest, DecodesToTheSamplesWritten)
{
    const auto [rate, channels] = GetParam();
    const std::vector<float> samples = sine(rate, channels, 1.5, 440);
    writeCaf(path(QStringLiteral("a.caf")), rate, channels, samples);

    // ffprobe reads the header independently of the project's decoder, so a mistake shared by
    // writer and reader would still show here.
    const ProbedFormat format = probe(path(QStringLiteral("a.caf")));
    EXPECT_EQ(format.formatName, QStringLiteral("caf"));
    EXPECT_EQ(format.codecName, QStringLiteral("pcm_f32le"));
    EXPECT_EQ(format.sampleRateHz, rate);
    EXPECT_EQ(format.channels, channels);

    QString error;
    // With 0 for rate and channels the file's own format is kept; the exact comparison below
    // depends on no resampling or remixing taking place.
    const auto decoded = decodeAudioFile(path(QStringLiteral("a.caf")), 0, 0, &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    // The length is asserted first, so a short decode reports two sizes instead of two long
    // unequal vectors.
    ASSERT_EQ(decoded->samples.size(), samples.size());
    // Exact equality is right here: the samples are stored as 32-bit floats, so nothing is rounded
    // on the way.
    EXPECT_EQ(decoded->samples, samples);
    EXPECT_NEAR(decoded->info.declaredDurationSeconds, 1.5, 0.01);
}

// At 44100 Hz, 1.5 s is 66150 frames: writeCaf sends 68 blocks of 960 and a last one of 870. The
// other two lengths, 72000 and 24000 frames, divide evenly by 960.
INSTANTIATE_TEST_SUITE_P(Formats, CafRoundTripTest,
                         ::testing::Values(CafFormat{48000, 2}, CafFormat{44100, 1}, CafFormat{16000, 2}));

// What a killed process leaves: the bytes of every write, and no final header.
TEST_F(AudioFilesTest, UnfinishedCafDecodesUpToItsLastWrite)
{
    QString error;
    auto writer = CafFileWriter::create(path(QStringLiteral("live.caf")), 48000, 2, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    const std::vector<float> samples = sine(48000, 2, 2.0, 300);
    // 2.0 s at 48000 Hz is 96000 frames, so this makes 100 writes of 960. The offset is doubled
    // because the samples are interleaved stereo.
    for (int64_t at = 0; at < 96000; at += 960)
        ASSERT_TRUE(writer->write(samples.data() + at * 2, 960));
    // The copy must be taken while the writer is still open and finish() has not been called; that
    // is the state under test.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("live.caf")), path(QStringLiteral("snapshot.caf"))));

    const auto decoded = decodeAudioFile(path(QStringLiteral("snapshot.caf")));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames(), 96000);
    EXPECT_EQ(decoded->samples, samples);
}

// A write that reaches the disk in two pieces (the muxer's buffer filled inside a frame) and
// a kill between them: the file ends within a frame. The demuxer's last packet can then hold
// less than one frame, which the decoder refuses; the file still decodes to its last whole
// frame, wherever the cut falls.
TEST_F(AudioFilesTest, UnfinishedCafCutInsideAFrameDecodesToItsLastWholeFrame)
{
    constexpr int kChannels = 2;
    constexpr qint64 kFrameBytes = kChannels * qint64(sizeof(float));
    QString error;
    auto writer = CafFileWriter::create(path(QStringLiteral("live.caf")), 48000, kChannels, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    const std::vector<float> samples = sine(48000, kChannels, 0.1, 300);
    const int64_t frames = int64_t(samples.size()) / kChannels;
    ASSERT_TRUE(writer->write(samples.data(), frames));
    // Finds where the samples begin without parsing the header: 0.1 s is 4800 frames of 8 bytes,
    // so the last 38400 bytes are sound. This needs the write above to be in the file already,
    // with nothing after the samples.
    const qint64 dataStart = QFileInfo(path(QStringLiteral("live.caf"))).size() - frames * kFrameBytes;

    // 512 frames are exactly 4096 bytes, so the extra bytes stand just past a 4 KB boundary; 700
    // frames are 5600 bytes, which puts the cut well inside a block.
    for (const int64_t wholeFrames : {int64_t(512), int64_t(700)}) {
        // Runs from 1 to 7 extra bytes of an 8-byte frame, so the cut falls inside a sample as
        // well as between the two channels. 0 and 8 would end on a whole frame.
        for (qint64 extraBytes = 1; extraBytes < kFrameBytes; ++extraBytes) {
            SCOPED_TRACE(std::to_string(wholeFrames) + " frames and " + std::to_string(extraBytes) +
                         " bytes");
            const QString cut = path(QStringLiteral("cut.caf"));
            // QFile::copy does not overwrite, so the file of the previous turn has to go first.
            QFile::remove(cut);
            ASSERT_TRUE(QFile::copy(path(QStringLiteral("live.caf")), cut));
            // For 700 frames and 3 bytes the file keeps dataStart + 5603 bytes; the decoder must
            // return 700 frames and drop the 3.
            ASSERT_TRUE(QFile(cut).resize(dataStart + wholeFrames * kFrameBytes + extraBytes));
            const auto decoded = decodeAudioFile(cut, 0, 0, &error);
            ASSERT_TRUE(decoded) << error.toStdString();
            ASSERT_EQ(decoded->frames(), wholeFrames);
            // Compares only as many values as were decoded. The three-iterator form is in range
            // because samples holds 4800 frames, more than either cut keeps.
            EXPECT_TRUE(std::equal(decoded->samples.cbegin(), decoded->samples.cend(), samples.cbegin()));
        }
    }
}

// Goes from 44.1 kHz mono to 48 kHz stereo in one read. Resampling changes the sample values, so
// length and tone level are checked instead of the samples.
TEST_F(AudioFilesTest, ReaderConvertsRateAndChannels)
{
    writeCaf(path(QStringLiteral("mono.caf")), 44100, 1, sine(44100, 1, 1.0, 1000));
    const auto decoded = decodeAudioFile(path(QStringLiteral("mono.caf")), 48000, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->sampleRateHz, 48000);
    EXPECT_EQ(decoded->channels, 2);
    EXPECT_NEAR(decoded->seconds(), 1.0, 0.01);
    // Measures away from the first and last 0.1 s, where a resampler's filter has sound on one
    // side only. The expected 0.5 is the default amplitude of sine(), so remixing mono to stereo
    // must keep the level.
    EXPECT_NEAR(toneAmplitude(*decoded, 1000, 0.1, 0.9), 0.5, 0.05);
}

// Every extension the import dialogs offer is a file the decoder reads: ffmpeg makes a short
// tone in each (its default codec for the extension), and the reader gets the tone back.
TEST_F(AudioFilesTest, EveryImportExtensionDecodes)
{
    const QStringList extensions = AudioImportFormats::extensions();
    // These must be offered at the least. A further extension in the list does not fail here, but
    // the loop below then has to decode it too.
    for (const char* expected : {"m4a", "mp3", "wav", "aiff", "caf", "aac", "flac", "ogg", "opus", "webm",
                                 "mp4", "mov", "mkv", "wma"})
        EXPECT_TRUE(extensions.contains(QString::fromLatin1(expected))) << expected;
    for (const QString& extension : extensions) {
        SCOPED_TRACE(extension.toStdString());
        EXPECT_EQ(extension, extension.toLower());
        const QString file = path(QStringLiteral("tone.") + extension);
        // runProgram reports a failure itself.
        runProgram(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=1000:duration=1"), file},
                   60000);
        // A missing file has size 0 as well, so this stops the test before the decoder is blamed
        // for a file ffmpeg did not make.
        ASSERT_GT(QFileInfo(file).size(), 0) << "ffmpeg made no " << file.toStdString();
        const auto decoded = decodeAudioFile(file, 48000, 1);
        ASSERT_TRUE(decoded) << "the reader does not read " << file.toStdString();
        // The tolerance is wide because lossy formats work in whole codec frames and may add
        // padding at either end.
        EXPECT_NEAR(decoded->seconds(), 1.0, 0.15);
        // ffmpeg's sine source has an amplitude of 1/8, or 0.125. The limit of 0.05 leaves room
        // for codec loss yet still requires the 1000 Hz tone to be there.
        EXPECT_GT(toneAmplitude(*decoded, 1000, 0.2, 0.8), 0.05);
    }
    // The dialogs' filters: each extension in both cases, then everything.
    const QStringList filters = AudioImportFormats::dialogNameFilters();
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters.first().startsWith(QStringLiteral("Audio files (*.m4a *.M4A ")));
    for (const QString& extension : extensions) {
        // The trailing space marks the end of the pattern, so an extension cannot pass merely as
        // the beginning of a longer one. The upper-case check goes without it, because the last
        // pattern is followed by the closing parenthesis.
        EXPECT_TRUE(filters.first().contains(QStringLiteral("*.") + extension + u' '))
            << extension.toStdString();
        EXPECT_TRUE(filters.first().contains(QStringLiteral("*.") + extension.toUpper()))
            << extension.toStdString();
    }
    EXPECT_EQ(filters.last(), QStringLiteral("All files (*)"));
}

// What is not one local recording is refused at the open, with a sentence: a header's rate that
// no recording has (1 Hz would turn 80 KB into 11 hours at 16 kHz), and a playlist, even under
// an audio file's name, whose entries are never opened: a listener on 127.0.0.1 sees no
// connection.
struct RefusedCase
{
    // Becomes part of the GoogleTest test name, so it must be unique in the table and hold no
    // spaces or punctuation.
    const char* name;
    // Fills the file under test. The port is that of the test's own listener, for cases whose
    // playlist names a remote entry.
    std::function<void(const QString& file, quint16 port)> write;
    AudioFileReader::OpenError why;
    const char* sentence; // a part of the error, "" for any
};

class RefusedFileTest : public AudioFilesTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedFileTest, IsNotOpenedAndFetchesNothing)
{
    // Stands in for a remote host. The system picks a free port, which the playlist cases write
    // into their entries.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    const QString file = path(QStringLiteral("chosen.m4a"));
    // Gives the local concat list a real, playable neighbour, so that its refusal cannot come from
    // a missing entry.
    writeCaf(path(QStringLiteral("tone.caf")), 16000, 1, sine(16000, 1, 0.5, 440));
    GetParam().write(file, listener.serverPort());
    QString error;
    // Starts at None, so an open that fails without giving a reason does not match the reason
    // expected.
    AudioFileReader::OpenError why = AudioFileReader::OpenError::None;
    EXPECT_FALSE(AudioFileReader::open(file, 16000, 1, &error, &why));
    EXPECT_EQ(why, GetParam().why) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().sentence))) << error.toStdString();
    // A wait of 0 only polls. That is enough, since the system completes a local connection into
    // the listening queue without an accept, so one made during open() would already be pending.
    EXPECT_FALSE(listener.waitForNewConnection(0)) << "the reader connected to 127.0.0.1";
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFileTest,
    ::testing::Values(
        RefusedCase{"RateOfOneHertz",
                    [](const QString& file, quint16) { writeWav(file, 1, std::vector<float>(40000)); },
                    AudioFileReader::OpenError::UnusableRate,
                    "sample rate of 1 Hz is not one a recording has"},
        RefusedCase{"RateAboveAnyRecording",
                    [](const QString& file, quint16) { writeWav(file, 800000, sine(800000, 1, 0.05, 440)); },
                    AudioFileReader::OpenError::UnusableRate, "800000 Hz"},
        RefusedCase{"RemotePlaylist",
                    [](const QString& file, quint16 port) {
                        QFile out(file);
                        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                        // An HLS playlist with a single segment. Following it would mean a
                        // connection to the listener.
                        out.write(
                            QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                           "#EXTINF:10,\nhttp://127.0.0.1:%1/notes.ts\n#EXT-X-ENDLIST\n")
                                .arg(port)
                                .toUtf8());
                    },
                    AudioFileReader::OpenError::CannotOpen, ""},
        RefusedCase{"RemoteConcatList",
                    [](const QString& file, quint16 port) {
                        QFile out(file);
                        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                        // The first line is what FFmpeg's concat format is recognised by; the
                        // entry again points at the listener.
                        out.write(
                            QStringLiteral("ffconcat version 1.0\nfile 'http://127.0.0.1:%1/notes.wav'\n")
                                .arg(port)
                                .toUtf8());
                    },
                    AudioFileReader::OpenError::CannotOpen, ""},
        RefusedCase{"LocalConcatList",
                    [](const QString& file, quint16) {
                        QFile out(file);
                        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                        // The entry is relative and exists beside the list, so nothing about the
                        // entry itself stands in the way; the expected reason is therefore
                        // Playlist, not CannotOpen.
                        out.write("ffconcat version 1.0\nfile tone.caf\n");
                    },
                    AudioFileReader::OpenError::Playlist, "playlist"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rates at both ends of what a recording has are read.
TEST_F(AudioFilesTest, RatesAtTheBoundsAreRead)
{
    // Both limits belong to the accepted range. The file is rewritten on each turn, and decoding
    // to 16 kHz makes either one about 8000 frames long.
    for (const int rate : {AudioFileReader::kMinSampleRateHz, AudioFileReader::kMaxSampleRateHz}) {
        SCOPED_TRACE(rate);
        const QString file = path(QStringLiteral("edge.wav"));
        writeWav(file, rate, sine(rate, 1, 0.5, 1000));
        const auto decoded = decodeAudioFile(file, 16000, 1);
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(decoded->seconds(), 0.5, 0.01);
    }
}

// Sound past the longest length fails the read with a sentence; none of it is handed out. A file
// of exactly that length reads whole.
TEST_F(AudioFilesTest, SoundPastTheLongestLengthFailsTheRead)
{
    const QString file = path(QStringLiteral("long.caf"));
    writeCaf(file, 16000, 1, sine(16000, 1, 2.0, 440));
    {
        const auto reader = AudioFileReader::open(file, 16000, 1);
        ASSERT_TRUE(reader);
        // The file holds 32000 frames at 16 kHz and the limit allows 1.5 × 16000 = 24000, so the
        // frames handed out must stop there.
        reader->setLongestSeconds(1.5);
        std::vector<float> block(4000);
        int64_t frames = 0;
        int64_t got = 0;
        while ((got = reader->read(block.data(), 4000)) > 0)
            frames += got;
        // The loop ends on 0 as well as on -1; this tells a failure from an ordinary end of the
        // sound.
        EXPECT_EQ(got, -1);
        EXPECT_EQ(frames, 24000);
        EXPECT_EQ(reader->readError(), QStringLiteral("The audio is longer than 1.5 s"));
    }
    {
        // A new reader is opened for each limit, because reading or counting moves through the
        // sound.
        const auto reader = AudioFileReader::open(file, 16000, 1);
        ASSERT_TRUE(reader);
        reader->setLongestSeconds(1.0);
        // Counting stops at the limit: the answer is 1.0, not the 2.0 s in the file, and only
        // readError() shows that there was more.
        EXPECT_DOUBLE_EQ(reader->countRemainingSeconds(), 1.0);
        EXPECT_EQ(reader->readError(), QStringLiteral("The audio is longer than 1 s"));
    }
    {
        const auto reader = AudioFileReader::open(file, 16000, 1);
        ASSERT_TRUE(reader);
        reader->setLongestSeconds(2.0);
        // A length equal to the limit is not past it, so the count is complete and no error is
        // set.
        EXPECT_DOUBLE_EQ(reader->countRemainingSeconds(), 2.0);
        EXPECT_TRUE(reader->readError().isEmpty()) << reader->readError().toStdString();
    }
    // The message names hours at the built-in limit, whereas the short limits above are given in
    // seconds.
    EXPECT_EQ(AudioFileReader::longerThanText(AudioFileReader::kMaxSeconds),
              QStringLiteral("The audio is longer than 24 hours"));
}

// The import dialogs open in the user's Music folder, or the home folder without one; never in
// the process's working folder.
TEST_F(AudioFilesTest, ImportDialogsStartInTheUsersFolders)
{
    const QString music = QDir::homePath() + QStringLiteral("/Music");
    // Must stay an assertion ahead of the rest: the test ends by deleting this folder with its
    // contents, so it must not go on when the folder was there before.
    ASSERT_FALSE(QFileInfo::exists(music));
    EXPECT_EQ(AudioImportFormats::dialogStartFolder(), QDir::homePath());
    ASSERT_TRUE(QDir().mkpath(music));
    EXPECT_EQ(AudioImportFormats::dialogStartFolder(), music);
    // Restores the home folder to the state the first assertion requires. The checks above use
    // EXPECT, so a failed one still reaches this line.
    QDir(music).removeRecursively();
}

TEST_F(AudioFilesTest, MixdownPlacesEachTrackAtItsStart)
{
    // System sound: 2 s of 440 Hz at 48 kHz stereo. Microphone: 1 s of 1000 Hz at 44.1 kHz
    // mono whose first buffer came 0.5 s after the system's.
    writeCaf(path(QStringLiteral("sys.caf")), 48000, 2, sine(48000, 2, 2.0, 440, 0.4f));
    // Each tone has amplitude 0.4, so where the two overlap the sum peaks at 0.8 and stays below
    // full scale.
    writeCaf(path(QStringLiteral("mic.caf")), 44100, 1, sine(44100, 1, 1.0, 1000, 0.4f));
    const MixdownResult result =
        mixdownToM4a({{path(QStringLiteral("sys.caf")), 0.0}, {path(QStringLiteral("mic.caf")), 0.5}},
                     path(QStringLiteral("out.m4a")));
    ASSERT_EQ(result.outcome, MixdownResult::Outcome::Completed) << result.error.toStdString();
    EXPECT_EQ(result.tracksMixed, 2);

    const ProbedFormat format = probe(path(QStringLiteral("out.m4a")));
    EXPECT_EQ(format.codecName, QStringLiteral("aac"));
    EXPECT_EQ(format.sampleRateHz, 48000);
    EXPECT_EQ(format.channels, 2);
    EXPECT_TRUE(format.formatName.contains(QStringLiteral("m4a")));

    const auto mix = decodeAudioFile(path(QStringLiteral("out.m4a")));
    ASSERT_TRUE(mix);
    // The microphone ends at 0.5 + 1.0 = 1.5 s, so the system track alone sets the length.
    EXPECT_NEAR(mix->seconds(), 2.0, 0.05);
    // The system tone throughout; the microphone's only from 0.5 s to 1.5 s.
    EXPECT_GT(toneAmplitude(*mix, 440, 0.05, 0.45), 0.3);
    EXPECT_GT(toneAmplitude(*mix, 440, 1.55, 1.95), 0.3);
    // The windows stay 0.05 s clear of the microphone's edges at 0.5 s and 1.5 s, because AAC and
    // resampling smear a sudden start or end over nearby samples.
    EXPECT_LT(toneAmplitude(*mix, 1000, 0.05, 0.45), 0.02);
    EXPECT_GT(toneAmplitude(*mix, 1000, 0.55, 1.45), 0.3);
    EXPECT_LT(toneAmplitude(*mix, 1000, 1.55, 1.95), 0.02);
}

// The later track ends at 0.75 + 1.0 = 1.75 s, after the first one has run out at 1.0 s; the mix
// must not end with the first track.
TEST_F(AudioFilesTest, MixdownLastsUntilTheLatestTrackEnds)
{
    writeCaf(path(QStringLiteral("sys.caf")), 48000, 2, sine(48000, 2, 1.0, 440));
    writeCaf(path(QStringLiteral("mic.caf")), 48000, 1, sine(48000, 1, 1.0, 1000));
    const MixdownResult result =
        mixdownToM4a({{path(QStringLiteral("sys.caf")), 0.0}, {path(QStringLiteral("mic.caf")), 0.75}},
                     path(QStringLiteral("out.m4a")));
    ASSERT_EQ(result.outcome, MixdownResult::Outcome::Completed) << result.error.toStdString();
    const auto mix = decodeAudioFile(path(QStringLiteral("out.m4a")));
    ASSERT_TRUE(mix);
    EXPECT_NEAR(mix->seconds(), 1.75, 0.05);
}

TEST_F(AudioFilesTest, MixdownOfAnEmptyTrackHoldsTheOtherAlone)
{
    writeCaf(path(QStringLiteral("sys.caf")), 48000, 2, sine(48000, 2, 1.0, 440));
    // With no samples the writer is only created and finished, which leaves a valid file holding
    // no sound.
    writeCaf(path(QStringLiteral("mic.caf")), 48000, 1, {});
    const MixdownResult result =
        mixdownToM4a({{path(QStringLiteral("sys.caf")), 0.0}, {path(QStringLiteral("mic.caf")), 0.2}},
                     path(QStringLiteral("out.m4a")));
    ASSERT_EQ(result.outcome, MixdownResult::Outcome::Completed) << result.error.toStdString();
    const auto mix = decodeAudioFile(path(QStringLiteral("out.m4a")));
    ASSERT_TRUE(mix);
    EXPECT_NEAR(mix->seconds(), 1.0, 0.05);
}

struct FailureCase
{
    const char* name;
    bool missingSystem;
    bool unwritableOutput;
    // Takes precedence over missingSystem, since no track is added at all.
    bool noTracks;
    bool cancelled;
    MixdownResult::Outcome expected;
};

class MixdownFailureTest : public AudioFilesTest, public ::testing::WithParamInterface<FailureCase>
{
};

// Each flag spoils one thing in an otherwise usable mix. Whatever fails, an error text must be
// given, no partial output may remain and the source recording must still exist.
TEST_P(MixdownFailureTest, ReportsAndLeavesNoOutput)
{
    const FailureCase c = GetParam();
    writeCaf(path(QStringLiteral("mic.caf")), 48000, 1, sine(48000, 1, 0.5, 1000));
    QList<MixdownTrack> tracks;
    if (!c.noTracks) {
        tracks.append(
            {c.missingSystem ? path(QStringLiteral("absent.caf")) : path(QStringLiteral("mic.caf")), 0.0});
        // The same recording serves as the second track, so in the missing-file case one good
        // track is present and the mix must still be refused.
        tracks.append({path(QStringLiteral("mic.caf")), 0.1});
    }
    // The parent folders do not exist, and the mixdown is expected to fail rather than create
    // them.
    const QString output =
        c.unwritableOutput ? path(QStringLiteral("no/such/folder/out.m4a")) : path(QStringLiteral("out.m4a"));
    // Already set when the mix begins, so the outcome does not depend on timing. Options hold only
    // a pointer to it, so it has to outlive the call.
    const std::atomic<bool> cancel{c.cancelled};
    MixdownOptions options;
    options.cancel = &cancel;
    const MixdownResult result = mixdownToM4a(tracks, output, options);
    EXPECT_EQ(result.outcome, c.expected);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("mic.caf"))));
}

// Faults in the input are expected as PreparationFailed; a bad output path and a cancellation both
// count as ExportFailed.
INSTANTIATE_TEST_SUITE_P(
    Cases, MixdownFailureTest,
    ::testing::Values(
        FailureCase{"MissingFile", true, false, false, false, MixdownResult::Outcome::PreparationFailed},
        FailureCase{"NoTracks", false, false, true, false, MixdownResult::Outcome::PreparationFailed},
        FailureCase{"UnwritableOutput", false, true, false, false, MixdownResult::Outcome::ExportFailed},
        FailureCase{"Cancelled", false, false, false, true, MixdownResult::Outcome::ExportFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioFilesTest, TrackCutShortFailsTheMixAndSaysHowMuchWasUsed)
{
    // A finished system working file that lost its second half on disk: its header still
    // declares 2 s. Reading it must end in an error, not in a short end of file.
    writeCaf(path(QStringLiteral("sys.caf")), 48000, 2, sine(48000, 2, 2.0, 440));
    writeCaf(path(QStringLiteral("mic.caf")), 48000, 1, sine(48000, 1, 0.5, 1000));
    QFile cut(path(QStringLiteral("sys.caf")));
    const qint64 fullSize = cut.size();
    // The sound is 2 s × 48000 × 8 = 768000 bytes, so half the file keeps about 1 s; the header's
    // share of the bytes is covered by the 0.05 s tolerance below.
    ASSERT_TRUE(cut.resize(fullSize / 2));
    QString error;
    // Unlike the unfinished file, which decodes up to its last write, a finished header promises a
    // length, and falling short of it is an error.
    EXPECT_FALSE(decodeAudioFile(path(QStringLiteral("sys.caf")), 0, 0, &error));
    EXPECT_FALSE(error.isEmpty());

    const MixdownResult result =
        mixdownToM4a({{path(QStringLiteral("sys.caf")), 0.0}, {path(QStringLiteral("mic.caf")), 0.0}},
                     path(QStringLiteral("out.m4a")));
    EXPECT_EQ(result.outcome, MixdownResult::Outcome::ExportFailed);
    // The message starts with the name of the track that failed, so a user with several tracks can
    // tell which one is damaged.
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("sys.caf: "))) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.m4a"))));
    ASSERT_EQ(result.tracks.size(), 2);
    EXPECT_FALSE(result.tracks[0].usedUp);
    EXPECT_NEAR(result.tracks[0].secondsConsumed, 1.0, 0.05);
    // Results come in the order of the tracks given. The microphone's 0.5 s ends before the cut at
    // about 1 s, so it counts as used up although the mix failed.
    EXPECT_TRUE(result.tracks[1].usedUp);
    EXPECT_NEAR(result.tracks[1].secondsConsumed, 0.5, 0.01);
}

TEST_F(AudioFilesTest, CompletedMixUsesUpEveryTrack)
{
    writeCaf(path(QStringLiteral("sys.caf")), 48000, 2, sine(48000, 2, 1.0, 440));
    writeCaf(path(QStringLiteral("mic.caf")), 44100, 1, sine(44100, 1, 0.5, 1000));
    const MixdownResult result =
        mixdownToM4a({{path(QStringLiteral("sys.caf")), 0.0}, {path(QStringLiteral("mic.caf")), 0.25}},
                     path(QStringLiteral("out.m4a")));
    ASSERT_EQ(result.outcome, MixdownResult::Outcome::Completed) << result.error.toStdString();
    ASSERT_EQ(result.tracks.size(), 2);
    EXPECT_TRUE(result.tracks[0].usedUp);
    EXPECT_TRUE(result.tracks[1].usedUp);
    EXPECT_NEAR(result.tracks[0].secondsConsumed, 1.0, 0.01);
    // The figure is the track's own sound without its start offset: 0.5, not 0.25 + 0.5 = 0.75. It
    // is in seconds, so the 44.1 kHz source does not alter it.
    EXPECT_NEAR(result.tracks[1].secondsConsumed, 0.5, 0.01);
}

TEST_F(AudioFilesTest, MixdownSkipsAFileWithoutAudio)
{
    writeCaf(path(QStringLiteral("sys.caf")), 48000, 2, sine(48000, 2, 1.0, 440));
    // Makes a Matroska file with one second of black video and no audio stream: it opens as media
    // but has nothing to mix.
    runProgram(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("color=c=black:s=16x16:d=1"), QStringLiteral("-c:v"),
                QStringLiteral("mjpeg"), path(QStringLiteral("video.mkv"))});
    const MixdownResult result =
        mixdownToM4a({{path(QStringLiteral("sys.caf")), 0.0}, {path(QStringLiteral("video.mkv")), 0.0}},
                     path(QStringLiteral("out.m4a")));
    ASSERT_EQ(result.outcome, MixdownResult::Outcome::Completed) << result.error.toStdString();
    // The skipped file shows only in this count. That differs from a file that does not exist, for
    // which the whole mix is refused.
    EXPECT_EQ(result.tracksMixed, 1);
}

} // namespace
