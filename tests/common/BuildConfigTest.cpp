/*
 * Checks how the download URL of a speech model archive is put together, and how one settings
 * string turns into a table of archive sizes and SHA-256 digests.
 */
#include "BuildConfig.h"

#include <gtest/gtest.h>

using namespace corvinta;

TEST(BuildConfig, WhisperArchiveLocation)
{
    // With either the model name or the store address empty there is no URL at all, rather than a
    // half-built one.
    EXPECT_FALSE(
        BuildConfig::whisperModelURL(QString(), QStringLiteral("https://store.example")).has_value());
    EXPECT_FALSE(BuildConfig::whisperModelURL(QStringLiteral("small"), QString()).has_value());
    const auto url =
        BuildConfig::whisperModelURL(QStringLiteral("small-q5_1"), QStringLiteral("https://store.example"));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), QStringLiteral("https://store.example/whisper-small-q5_1.zip"));
    EXPECT_FALSE(BuildConfig::buildNumber().isEmpty());
}

TEST(BuildConfig, ArchiveDigestsFromTheStoreSetting)
{
    const QString sha(64, u'a');
    const auto digests = corvinta::BuildConfig::parseArchiveDigests(
        QStringLiteral("/qwen3-4b-4bit.zip=2500000000:") + sha.toUpper() +
        QStringLiteral("; /whisper-small-q5_1.zip = 190000000 : ") + sha + QStringLiteral(";/bad.zip=x:") +
        sha + QStringLiteral(";/short.zip=10:abc;noequals"));
    // Five entries go in and two come out: "x" is no size, "abc" is too short for a digest and
    // "noequals" has no "=". A bad entry is dropped without losing the good ones.
    ASSERT_EQ(digests.size(), 2);
    // 2.5 billion does not fit a signed 32-bit integer, so the size has to stay 64-bit all the way
    // through.
    EXPECT_EQ(digests.value(QStringLiteral("/qwen3-4b-4bit.zip")).sizeBytes, 2'500'000'000LL);
    // The digest was given in upper case and comes back in lower case.
    EXPECT_EQ(digests.value(QStringLiteral("/qwen3-4b-4bit.zip")).sha256, sha);
    EXPECT_EQ(digests.value(QStringLiteral("/whisper-small-q5_1.zip")).sizeBytes, 190'000'000LL);
    EXPECT_TRUE(corvinta::BuildConfig::parseArchiveDigests(QString()).isEmpty());
}
