/*
 * Makes small audio files in temporary folders, runs speech::decodeAudioFile on them and checks
 * either the samples it returns or the sentence it fails with. The expected results are worked out
 * from the signal: sample count from duration, pitch from sign changes, level from amplitude. The
 * format tests share one source tone, which the fixture makes before them and each converts; the
 * other tests make their own files. One file is built byte by byte, because its header has to lie
 * about its length.
 */
#include "AudioDecoder.h"

#include "SpeechTestMedia.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numeric>

using namespace corvinta;

namespace {

// Two seconds of a 440 Hz tone at half scale in both channels, made once, then converted to
// each format.
class AudioDecoderFormats : public ::testing::TestWithParam<const char*>
{
protected:
    // Runs once for the whole suite, not once per format, so the folder and source tone are static
    // and outlive the single tests.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        // The bar separates the expressions for the two channels. At 44100 Hz in stereo, the
        // source makes the decoder both resample and mix down.
        ASSERT_TRUE(test::runFfmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d=2"), source()}));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static QString source() { return s_dir->path() + QStringLiteral("/source.wav"); }
    static QString path(const QString& name) { return s_dir->path() + QStringLiteral("/") + name; }
    static inline QTemporaryDir* s_dir = nullptr;
};

TEST_P(AudioDecoderFormats, DecodesToSixteenKilohertzMono)
{
    // The parameter is only a file extension; convertAudio picks the codec from it.
    const QString file = path(QStringLiteral("tone.") + QString::fromLatin1(GetParam()));
    ASSERT_TRUE(test::convertAudio(source(), file)) << file.toStdString();

    auto audio = speech::decodeAudioFile(file);
    ASSERT_TRUE(audio.ok()) << audio.error().toStdString();
    const auto& samples = audio.value();
    // Two seconds at 16 kHz; lossy codecs add a little priming or padding.
    EXPECT_NEAR(double(samples.size()), 32000.0, 1600.0);
    // A 440 Hz tone has 880 sign changes a second; equal channels average to the same level.
    int crossings = 0;
    // Zero counts as positive, so a run such as -0.1, 0, 0.1 gives one crossing, not two. Starting
    // at 1 gives each sample a predecessor and skips the loop when there are no samples.
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    // Two seconds at 880 changes make 1760; the 60 allowed amount to about 15 Hz of pitch.
    EXPECT_NEAR(crossings, 1760, 60);
    // The initial 0.0 makes the sum a double; an integer 0 would cut off every fraction.
    const double energy = std::inner_product(samples.begin(), samples.end(), samples.begin(), 0.0);
    const double rms = std::sqrt(energy / double(samples.size()));
    // A sine of amplitude 0.5 has an RMS of about 0.354. Adding the channels instead of averaging
    // them would give about 0.707, and 0.1 s of silent padding lowers it only to about 0.345.
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioDecoderFormats,
                         ::testing::Values("wav", "caf", "m4a", "mp3", "flac", "ogg"));

TEST(AudioDecoder, AveragesChannelsWithoutClipping)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/opposite.wav");
    // Left a full-scale square-ish tone, right its inverse: the average is silence, and a sum
    // would clip.
    ASSERT_TRUE(
        test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("aevalsrc=0.9*sin(2*PI*300*t)|-0.9*sin(2*PI*300*t):s=16000:d=1"),
                         QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), file}));
    auto audio = speech::decodeAudioFile(file);
    ASSERT_TRUE(audio.ok()) << audio.error().toStdString();
    // The source already has the target rate, so the count is exact. Stopping here on an empty
    // result also keeps the peak search below from dereferencing the end iterator.
    ASSERT_EQ(audio.value().size(), 16000u);
    // Compares magnitudes, so that a negative peak counts as much as a positive one.
    const float peak =
        std::abs(*std::max_element(audio.value().begin(), audio.value().end(),
                                   [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_LT(peak, 1e-4f);
}

struct BadInputCase
{
    const char* name;
    // A pointer to member, because the table is built before any test has a temporary folder; each
    // test applies it to its own paths.
    QString test::BadInputs::*path;
    const char* reasonFragment;
};

class AudioDecoderBadInputs : public ::testing::TestWithParam<BadInputCase>
{
};

TEST_P(AudioDecoderBadInputs, FailsWithSentenceNamingTheFile)
{
    QTemporaryDir dir;
    const QString good = dir.path() + QStringLiteral("/good.m4a");
    // makeBadInputs keeps the first third of this file as the truncated case, so it has to be a
    // complete M4A.
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=300:duration=3"), QStringLiteral("-c:a"),
                                 QStringLiteral("aac"), good}));
    const test::BadInputs bad = test::makeBadInputs(dir.path(), good);
    const QString file = bad.*(GetParam().path);

    auto audio = speech::decodeAudioFile(file);
    ASSERT_FALSE(audio.ok());
    EXPECT_TRUE(audio.error().contains(QFileInfo(file).fileName())) << audio.error().toStdString();
    EXPECT_TRUE(audio.error().contains(QString::fromLatin1(GetParam().reasonFragment), Qt::CaseInsensitive))
        << audio.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioDecoderBadInputs,
    ::testing::Values(BadInputCase{"TextNamedM4a", &test::BadInputs::textNamedM4a, "notes.m4a"},
                      BadInputCase{"TruncatedM4a", &test::BadInputs::truncatedM4a, "Cannot read audio file"},
                      BadInputCase{"ZeroLength", &test::BadInputs::zeroLength, "empty"},
                      BadInputCase{"Missing", &test::BadInputs::missing, "not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding the whole file first shows that the later failure comes from the cut. Four seconds of
// 16 kHz mono floats are 256000 bytes, so halving the file leaves the header whole and about two
// seconds of sound.
TEST(AudioDecoder, AFileCutShortOfItsDeclaredLengthFailsInsteadOfGivingPartOfTheAudio)
{
    // A PCM CAF declares its length in its header; half of it is lost on disk.
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/cut.caf");
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=300:duration=4:sample_rate=16000"),
                                 QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), file}));
    ASSERT_TRUE(speech::decodeAudioFile(file).ok());
    QFile cut(file);
    ASSERT_TRUE(cut.resize(cut.size() / 2));

    auto audio = speech::decodeAudioFile(file);
    ASSERT_FALSE(audio.ok());
    EXPECT_TRUE(audio.error().startsWith(QStringLiteral("Cannot read audio file cut.caf: ")))
        << audio.error().toStdString();
}

TEST(AudioDecoder, StopsWhenCancelled)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/tone.flac");
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=5"), file}));
    // The stop is requested before decoding starts, so the result doesn't depend on timing.
    std::stop_source stop;
    stop.request_stop();
    auto audio = speech::decodeAudioFile(file, stop.get_token());
    ASSERT_FALSE(audio.ok());
    EXPECT_EQ(audio.error(), QStringLiteral("Decoding cancelled"));
}

// A header is no measure of the sound that follows it: an RF64 file whose header declares a
// petabyte of data (about 1,100 years at 16 kHz) and holds one second decodes to that second,
// its samples gathered as they arrive.
TEST(AudioDecoder, AHeaderThatDeclaresYearsDecodesToTheSoundThatIsThere)
{
    constexpr int rateHz = 16000;
    constexpr quint64 declaredBytes = quint64(1) << 50;
    QByteArray file;
    // Writes the low byte first, as RIFF files need, whatever the host's byte order: 16000 is
    // 0x3E80 and becomes 80 3E. The wider writers build on this one.
    const auto u16 = [&](quint16 v) { file.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](quint32 v) {
        u16(quint16(v & 0xffff));
        u16(quint16(v >> 16));
    };
    const auto u64 = [&](quint64 v) {
        u32(quint32(v & 0xffffffffu));
        u32(quint32(v >> 32));
    };
    file.append("RF64");
    u32(0xffffffffu); // the sizes are in the ds64 chunk
    file.append("WAVE").append("ds64");
    // Three 8-byte sizes and a 4-byte table count make 28 bytes; a different length would make a
    // reader look for the next chunk in the wrong place.
    u32(28);
    u64(declaredBytes + 36); // the whole file
    u64(declaredBytes);      // the data chunk
    u64(declaredBytes / 2);  // frames
    u32(0);
    file.append("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1);
    u32(rateHz);
    // Bytes per second: 16000 frames of one 2-byte sample.
    u32(rateHz * 2);
    u16(2);
    u16(16);
    file.append("data");
    u32(0xffffffffu);
    // Only 32000 bytes of sound follow, against the 2^50 declared.
    for (int i = 0; i < rateHz; ++i)
        u16(quint16(qint16(16000 * std::sin(2 * M_PI * 440.0 * i / rateHz))));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/claims-years.wav");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(file), file.size());
    // Closing flushes the buffered bytes before the decoder opens the file by its path.
    out.close();

    auto audio = speech::decodeAudioFile(path);
    ASSERT_TRUE(audio.ok()) << audio.error().toStdString();
    EXPECT_EQ(audio.value().size(), size_t(rateHz));
    const float peak = *std::max_element(audio.value().begin(), audio.value().end());
    // 16-bit samples are scaled by 32768, so the peak is about 0.488.
    EXPECT_NEAR(peak, 16000.0f / 32768.0f, 0.01f);
}

} // namespace
