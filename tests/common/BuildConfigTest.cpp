#include "BuildConfig.h"

#include <gtest/gtest.h>

using namespace corvinta;

TEST(BuildConfig, WhisperArchiveLocation)
{
    EXPECT_FALSE(BuildConfig::whisperModelURL(QString(), QStringLiteral("https://store.example")).has_value());
    EXPECT_FALSE(BuildConfig::whisperModelURL(QStringLiteral("small"), QString()).has_value());
    const auto url = BuildConfig::whisperModelURL(QStringLiteral("small-q5_1"), QStringLiteral("https://store.example"));
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toString(), QStringLiteral("https://store.example/whisper-small-q5_1.zip"));
    EXPECT_FALSE(BuildConfig::buildNumber().isEmpty());
}
