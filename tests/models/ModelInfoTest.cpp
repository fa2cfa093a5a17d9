/*
 * Pins the one-line download text built from a model record's byte and speed figures, and the
 * record's JSON form including what reading refuses.
 */
#include "ModelInfo.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace corvinta;

struct DetailCase
{
    qint64 written;
    qint64 total;
    double speed;
    const char* expected;
};

class DownloadDetail : public ::testing::TestWithParam<DetailCase>
{
};

TEST_P(DownloadDetail, Formats)
{
    ModelInfo info;
    info.downloadBytesWritten = GetParam().written;
    info.downloadTotalBytes = GetParam().total;
    info.downloadSpeedBytesPerSec = GetParam().speed;
    EXPECT_EQ(info.formattedDownloadDetail(), QString::fromUtf8(GetParam().expected));
}

// Nothing written gives an empty text whatever the other figures say. Units are decimal, and 1
// byte already shows as 1 KB. The total appears only when it is above 0, and the speed only above
// 1024 bytes per second: 1024 is left out, 1025 shows as 1 KB/s, and 3456789.9 rounds to 3.5 MB/s.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadDetail,
                         ::testing::Values(DetailCase{0, 1000, 5000, ""}, DetailCase{1, 0, 0, "1 KB"},
                                           DetailCase{12'300'000, 0, 0, "12.3 MB"},
                                           DetailCase{1'200'000, 2'500'000'000, 0, "1.2 MB / 2.50 GB"},
                                           DetailCase{500'000, 0, 1024, "500 KB"},
                                           DetailCase{500'000, 0, 1025, "500 KB · 1 KB/s"},
                                           DetailCase{500'000, 0, 3'456'789.9, "500 KB · 3.5 MB/s"}));

TEST(ModelInfoJson, RoundTripAndRefusals)
{
    ModelInfo info;
    info.id = QStringLiteral("Qwen/Qwen3-4B-GGUF");
    info.displayName = QStringLiteral("Orbly Intelligence");
    info.type = ModelKinds::ModelType::Summarization;
    info.status = ModelKinds::ModelStatus::Error;
    info.errorMessage = QStringLiteral("No network");
    info.downloadBytesWritten = 42;
    const QJsonObject o = info.toJson();
    EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("Error"));
    EXPECT_EQ(o.value(QStringLiteral("type")).toString(), QStringLiteral("Summarization"));
    EXPECT_EQ(ModelInfo::fromJson(o), info);

    // Without a message the key is left out rather than written as null.
    info.errorMessage.reset();
    EXPECT_FALSE(info.toJson().contains(QStringLiteral("errorMessage")));

    // Each refusal starts from the good object o, so one fault at a time is tested: an unknown
    // status word, then a missing sizeDescription.
    QJsonObject bad = o;
    bad.insert(QStringLiteral("status"), QStringLiteral("Paused"));
    EXPECT_FALSE(ModelInfo::fromJson(bad).has_value());
    bad = o;
    bad.remove(QStringLiteral("sizeDescription"));
    EXPECT_FALSE(ModelInfo::fromJson(bad).has_value());
}
