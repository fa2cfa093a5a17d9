/*
 * Checks the choices made around a Whisper model without loading one: which variant suits a
 * computer, where its file lies, which names may become folders, which language to ask for and how
 * decoding options become whisper.cpp parameters. Each test passes plain values to a function and
 * compares what it returns. The variant and language rules are tables, so a new case needs only a
 * new row.
 */
#include "SpeechVariants.h"

#include "ModelPaths.h"
#include "WhisperModel.h"

#include <gtest/gtest.h>
#include <whisper.h>

using namespace corvinta;

namespace {

// The ull suffix makes the arithmetic 64-bit; 16 GiB would overflow 32 bits.
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

struct RecommendationCase
{
    std::uint64_t memoryBytes;
    unsigned cores;
    const char16_t* variant;
};

class RecommendedVariant : public ::testing::TestWithParam<RecommendationCase>
{
};

TEST_P(RecommendedVariant, FollowsMemoryAndCores)
{
    EXPECT_EQ(speech::recommendedVariant(GetParam().memoryBytes, GetParam().cores),
              QString::fromUtf16(GetParam().variant));
}

// The rows bracket both limits. Four cores are enough for the large variant and three are not,
// even with 16 GiB; with four cores, 7 GiB is too little and 7 GiB plus 700 MiB is enough. Zero
// memory and cores still give the small variant.
INSTANTIATE_TEST_SUITE_P(
    Table, RecommendedVariant,
    ::testing::Values(RecommendationCase{16 * GiB, 8, u"large-v3-turbo-q5_0"},
                      // the kernel's total of an 8 GB computer is a little short of 8 GiB
                      RecommendationCase{7 * GiB + 700 * 1024 * 1024, 4, u"large-v3-turbo-q5_0"},
                      RecommendationCase{16 * GiB, 3, u"small-q5_1"},
                      RecommendationCase{4 * GiB, 8, u"small-q5_1"},
                      RecommendationCase{7 * GiB, 4, u"small-q5_1"},
                      RecommendationCase{0, 0, u"small-q5_1"}));

// The variant's name appears twice in the path, as the folder and inside the file name.
TEST(SpeechVariants, ModelFileLivesInItsVariantFolder)
{
    EXPECT_EQ(speech::variantModelFile(ModelPaths::base(), QStringLiteral("small-q5_1")),
              ModelPaths::whisperParentDir() + QStringLiteral("/small-q5_1/ggml-small-q5_1.bin"));
}

TEST(SpeechVariants, NamesThatWouldLeaveTheFolderAreRefused)
{
    // A name becomes part of a path, so separators and the dot names are refused, as are the empty
    // name, spaces and wildcards. A dot inside a name is allowed, as in tiny.en.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "small q5", "x*"})
        EXPECT_FALSE(speech::isSafeVariantName(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"small-q5_1", "large-v3-turbo-q5_0", "tiny.en"})
        EXPECT_TRUE(speech::isSafeVariantName(QString::fromLatin1(good))) << good;
}

TEST(WhisperParams, DefaultOptionsMapOntoWhisperCpp)
{
    // The options are a temporary that is gone after this statement, so the checks below must not
    // follow a pointer into them; without a prompt there is none.
    const whisper_full_params p = speech::whisperParams(speech::DecodingOptions{}, 6);
    EXPECT_EQ(p.strategy, WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(p.n_threads, 6);
    EXPECT_FALSE(p.print_progress);
    EXPECT_FALSE(p.print_realtime);
    EXPECT_FALSE(p.print_timestamps);
    EXPECT_FALSE(p.print_special);
    EXPECT_FALSE(p.translate);
    EXPECT_STREQ(p.language, "en"); // whisper.cpp's default
    EXPECT_FALSE(p.detect_language);
    // Decoding starts at temperature 0, and whisper.cpp raises it by the increment when a result
    // misses the entropy or log probability threshold checked below.
    EXPECT_FLOAT_EQ(p.temperature, 0.0f);
    EXPECT_FLOAT_EQ(p.temperature_inc, 0.2f);
    EXPECT_FALSE(p.no_timestamps);
    EXPECT_FALSE(p.token_timestamps);
    EXPECT_FLOAT_EQ(p.max_initial_ts, 0.0f);
    EXPECT_EQ(p.offset_ms, 0);
    EXPECT_EQ(p.duration_ms, 0);
    EXPECT_EQ(p.prompt_tokens, nullptr);
    EXPECT_EQ(p.prompt_n_tokens, 0);
    EXPECT_EQ(p.initial_prompt, nullptr);
    EXPECT_FALSE(p.suppress_blank);
    EXPECT_FALSE(p.suppress_nst);
    EXPECT_EQ(p.suppress_regex, nullptr);
    EXPECT_FLOAT_EQ(p.entropy_thold, 2.4f);
    EXPECT_FLOAT_EQ(p.logprob_thold, -1.0f);
    EXPECT_FLOAT_EQ(p.no_speech_thold, 0.6f);
    EXPECT_FALSE(p.vad);
}

struct LanguageCase
{
    const char* name;
    // No value and an empty string are separate inputs, but both count as no language asked for.
    std::optional<QString> asked;
    bool multilingual;
    const char* expected;
};

class TranscriptionLanguage : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P(TranscriptionLanguage, DetectedByMultilingualModelsEnglishForEnglishOnes)
{
    const LanguageCase c = GetParam();
    EXPECT_EQ(speech::transcriptionLanguage(c.asked, c.multilingual), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptionLanguage,
    ::testing::Values(LanguageCase{"MultilingualModel", std::nullopt, true, "auto"},
                      LanguageCase{"EnglishOnlyModel", std::nullopt, false, "en"},
                      LanguageCase{"EmptyAskIsNone", QString(), true, "auto"},
                      LanguageCase{"AskedLanguageWins", QStringLiteral("de"), true, "de"},
                      LanguageCase{"AskedOnEnglishOnlyModel", QStringLiteral("en"), false, "en"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhisperParams, FallbackOffAndLimitsWhenAsked)
{
    speech::DecodingOptions options;
    // An increment of zero turns off the retries at higher temperatures.
    options.temperatureIncrementOnFallback = 0;
    options.maxInitialTimestampSeconds = 1.0f;
    options.detectLanguage = true;
    options.promptTokens = {1, 2, 3};
    const whisper_full_params p = speech::whisperParams(options, 0);
    // The 0 threads passed in are raised to 1.
    EXPECT_EQ(p.n_threads, 1);
    EXPECT_FLOAT_EQ(p.temperature_inc, 0.0f);
    EXPECT_FLOAT_EQ(p.max_initial_ts, 1.0f);
    EXPECT_TRUE(p.detect_language);
    // The parameters borrow the vector's memory instead of copying it, so the options must outlive
    // them and their tokens must stay unchanged while the parameters are in use.
    EXPECT_EQ(p.prompt_tokens, options.promptTokens.data());
    EXPECT_EQ(p.prompt_n_tokens, 3);
}

} // namespace
