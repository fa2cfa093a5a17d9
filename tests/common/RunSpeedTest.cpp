// Time limits scaled by the measured rates: the formula, which runs measure, the warm-up's
// estimate, and the stored file.
#include "RunSpeed.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

using namespace corvinta;

namespace {

struct LimitCase
{
    const char* name;
    double floorSeconds;
    std::optional<ModelSpeed> speed;
    int promptTokens;
    int maxTokens;
    double expectedSeconds;
    const char* description;
};

class ScaledLimitTable : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(ScaledLimitTable, IsTheFloorOrSlackTimesTheExpectedTime)
{
    const LimitCase& c = GetParam();
    const ScaledLimit limit = scaledLimit(c.floorSeconds, c.speed, c.promptTokens, c.maxTokens, 3.0);
    EXPECT_DOUBLE_EQ(limit.seconds, c.expectedSeconds);
    EXPECT_EQ(limit.describe().toStdString(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledLimitTable,
    ::testing::Values(
        LimitCase{"NoRateKnown", 120, std::nullopt, 1879, 1800, 120, "120 s (the floor)"},
        // A fast machine: 3 × (2000/2000 + 1800/180) = 33 s, under the floor.
        LimitCase{"FastMachine", 120, ModelSpeed{2000, 180}, 2000, 1800, 120, "120 s (the floor)"},
        // A CPU: 3 × (1879/50 + 1800/10) = 652.74 s.
        LimitCase{"SlowMachine", 120, ModelSpeed{50, 10}, 1879, 1800, 3 * (1879 / 50.0 + 1800 / 10.0),
                  "653 s (3 × 1879 prompt tokens at 50.0/s + 1800 at 10.0/s)"},
        LimitCase{"ZeroRateIsUnknown", 60, ModelSpeed{0, 10}, 100, 150, 60, "60 s (the floor)"},
        LimitCase{"NegativeCountsAreNone", 60, ModelSpeed{1, 1}, -5, -5, 60, "60 s (the floor)"},
        // A floor that has run out stays run out, however slow the rates: the run gets no time.
        LimitCase{"ZeroFloorIsNeverScaled", 0, ModelSpeed{1, 0.1}, 1879, 1800, 0, "0 s (run out)"},
        LimitCase{"FloorUnderANanosecondHasRunOut", 4e-10, ModelSpeed{1, 1}, 100, 100, 4e-10,
                  "0 s (run out)"},
        // Any time left at all is scaled as usual.
        LimitCase{"TinyFloorIsScaled", 0.001, ModelSpeed{10, 1}, 100, 150, 3 * (100 / 10.0 + 150 / 1.0),
                  "480 s (3 × 100 prompt tokens at 10.0/s + 150 at 1.0/s)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(RunSpeedBook, TheWarmUpEstimatesUntilARunMeasures)
{
    RunSpeedBook book;
    EXPECT_FALSE(book.speed(QStringLiteral("m")).has_value());

    // 10 prompt tokens in 0.5 s: 20 tokens/s, and one decode step of 0.5 s: 2 tokens/s.
    book.recordWarmUp(QStringLiteral("m"), {10, 0.5, 1, 0.0});
    ASSERT_TRUE(book.speed(QStringLiteral("m")));
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->promptTokensPerSecond, 20.0);
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->generatedTokensPerSecond, 2.0);

    // Too short to measure anything: the estimate stays.
    book.recordRun(QStringLiteral("m"),
                   {RunSpeedBook::kMinPromptTokens - 1, 0.01, RunSpeedBook::kMinGeneratedTokens - 1, 0.01});
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->promptTokensPerSecond, 20.0);
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->generatedTokensPerSecond, 2.0);

    // A run that measured only its prompt replaces only the prompt rate.
    book.recordRun(QStringLiteral("m"), {1000, 2.0, 3, 1.0});
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->promptTokensPerSecond, 500.0);
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->generatedTokensPerSecond, 2.0);
    EXPECT_EQ(book.lastPromptTokens(QStringLiteral("m")), 1000);

    book.recordRun(QStringLiteral("m"), {0, 0.0, 200, 20.0});
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->generatedTokensPerSecond, 10.0);
    // A later warm-up does not override what a run measured.
    book.recordWarmUp(QStringLiteral("m"), {10, 0.1, 1, 0.0});
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->promptTokensPerSecond, 500.0);
    EXPECT_DOUBLE_EQ(book.speed(QStringLiteral("m"))->generatedTokensPerSecond, 10.0);
    EXPECT_FALSE(book.speed(QStringLiteral("other")).has_value());
}

TEST(RunSpeedBook, AStoppedPromptGrowsTheNextLimit)
{
    RunSpeedBook book({}, 3.0);
    book.setMeasuredSpeed(QStringLiteral("m"), {1000, 100});
    // The limit was 3 × (2000/1000 + 100/100) = 9 s, and the prompt was still being read when
    // it expired: 2000 tokens / 9 s is all that is known, and it is above the real rate.
    EXPECT_DOUBLE_EQ(book.limit(QStringLiteral("m"), 1.0, 2000, 100).seconds, 9.0);
    book.recordRun(QStringLiteral("m"), {2000, 9.0, 0, 0.0});
    EXPECT_GT(book.limit(QStringLiteral("m"), 1.0, 2000, 100).seconds, 3 * 9.0);
}

TEST(RunSpeedBook, RatesSurviveInTheFileAndABadFileIsLeftAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("model_speed.json"));
    {
        RunSpeedBook book(file);
        book.setMeasuredSpeed(QStringLiteral("Qwen/Qwen3-4B-GGUF"), {45.5, 9.75});
        book.recordWarmUp(QStringLiteral("vision"), {12, 0.25, 1, 0.0});
    }
    RunSpeedBook again(file);
    ASSERT_TRUE(again.speed(QStringLiteral("Qwen/Qwen3-4B-GGUF")));
    EXPECT_DOUBLE_EQ(again.speed(QStringLiteral("Qwen/Qwen3-4B-GGUF"))->promptTokensPerSecond, 45.5);
    EXPECT_DOUBLE_EQ(again.speed(QStringLiteral("Qwen/Qwen3-4B-GGUF"))->generatedTokensPerSecond, 9.75);
    ASSERT_TRUE(again.speed(QStringLiteral("vision")));
    EXPECT_DOUBLE_EQ(again.speed(QStringLiteral("vision"))->generatedTokensPerSecond, 4.0);

    QFile bad(dir.filePath(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ not json");
    bad.close();
    RunSpeedBook fromBad(bad.fileName());
    EXPECT_FALSE(fromBad.speed(QStringLiteral("Qwen/Qwen3-4B-GGUF")).has_value());
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), QByteArray("{ not json"));
}

struct AudioLimitCase
{
    const char* name;
    double floorSeconds;
    std::optional<double> rate; // audio seconds per second
    double audioSeconds;
    double expectedSeconds;
    const char* description;
};

class ScaledAudioLimitTable : public ::testing::TestWithParam<AudioLimitCase>
{
};

TEST_P(ScaledAudioLimitTable, IsTheFloorOrSlackTimesTheAudioAtItsRate)
{
    const AudioLimitCase& c = GetParam();
    const ScaledAudioLimit limit = scaledAudioLimit(c.floorSeconds, c.rate, c.audioSeconds, 3.0);
    EXPECT_DOUBLE_EQ(limit.seconds, c.expectedSeconds);
    EXPECT_EQ(limit.describe().toStdString(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaledAudioLimitTable,
    ::testing::Values(AudioLimitCase{"NoRateKnown", 600, std::nullopt, 754, 600, "600 s (the floor)"},
                      AudioLimitCase{"FastMachineKeepsTheFloor", 600, 20.0, 754, 600, "600 s (the floor)"},
                      AudioLimitCase{"SlowMachineStretchesIt", 600, 1.0, 754, 2262,
                                     "2262 s (3 × 754 s of audio at 1.00 s/s)"},
                      AudioLimitCase{"RunOutStaysRunOut", 0, 1e-6, 754, 0, "0 s (run out)"},
                      AudioLimitCase{"UnusableRateIsNoRate", 600, 0.0, 754, 600, "600 s (the floor)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A transcription's rate: too little audio measures nothing; a measured rate is kept in the file
// beside the token rates and read back.
TEST(RunSpeedBook, SpeechRatesAreMeasuredAndStored)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("model_speed.json"));
    const QString speech = QStringLiteral("ggerganov/whisper.cpp/small-q5_1");
    {
        RunSpeedBook book(file);
        book.recordAudioRun(speech, RunSpeedBook::kMinAudioSeconds / 2, 0.1);
        EXPECT_FALSE(book.audioRate(speech));
        book.recordAudioRun(speech, 600.0, 300.0);
        ASSERT_TRUE(book.audioRate(speech));
        EXPECT_DOUBLE_EQ(*book.audioRate(speech), 2.0);
        EXPECT_FALSE(book.speed(speech)) << "no token rates come of it";
        book.setMeasuredSpeed(QStringLiteral("text"), {45.5, 9.75});
    }
    RunSpeedBook again(file);
    ASSERT_TRUE(again.audioRate(speech));
    EXPECT_DOUBLE_EQ(*again.audioRate(speech), 2.0);
    EXPECT_DOUBLE_EQ(again.audioLimit(speech, 10.0, 600.0).seconds, 900.0);
    ASSERT_TRUE(again.speed(QStringLiteral("text")));
    EXPECT_DOUBLE_EQ(again.speed(QStringLiteral("text"))->promptTokensPerSecond, 45.5);
}
