/*
 * Pins down the static functions by which the sampler decides whether a picture is new and what
 * its file is called. A picture becomes 64 grey bytes, two such lists become one distance, and the
 * distance together with the time since the last shot decides on saving. File names are checked
 * separately, from a prefix and a position in seconds. Everything here works on values in memory,
 * with no capture, clock or folder.
 */
#include "ScreenSamplerService.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace corvinta;

using namespace std::chrono_literals;

namespace {

// A 64 × 32 thumbnail: each of the 8 × 8 fingerprint cells is one 8 × 4 block of one grey.
QImage thumbnail(int grey, int firstCellGrey = -1)
{
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(QColor(grey, grey, grey));
    // Minus one leaves the picture uniform, since 0 is itself a grey that a cell can take.
    if (firstCellGrey >= 0) {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, 8, 4), QColor(firstCellGrey, firstCellGrey, firstCellGrey));
    }
    return image;
}

TEST(ScreenSamplerHash, IsTheEightByEightGreyPicture)
{
    const QByteArray hash = ScreenSamplerService::computeHash(thumbnail(100, 200));
    ASSERT_EQ(hash.size(), 64);
    // The cast matters where char is signed: 200 would otherwise compare as -56.
    EXPECT_EQ(quint8(hash[0]), 200);
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ(quint8(hash[i]), 100) << i;

    // The aspect ratio is not kept: the capture's 64 × 36 fills all 64 cells.
    QImage wide(64, 36, QImage::Format_RGB32);
    // A single colour keeps the expected bytes exact, although 36 rows give 4.5 to a cell.
    wide.fill(QColor(30, 30, 30));
    EXPECT_EQ(ScreenSamplerService::computeHash(wide), QByteArray(64, char(30)));

    // A null image still yields a full-length list, the same one as a black picture.
    EXPECT_EQ(ScreenSamplerService::computeHash(QImage()), QByteArray(64, '\0'));
}

struct ChangeCase
{
    // Becomes the test's suffix, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    QImage before;
    QImage after;
    int distance;
    bool saves;
};

class ScreenSamplerChangeTest : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(ScreenSamplerChangeTest, SavesFromADistanceOf961)
{
    const ChangeCase& c = GetParam();
    const int distance = ScreenSamplerService::hashDiff(ScreenSamplerService::computeHash(c.before),
                                                        ScreenSamplerService::computeHash(c.after));
    EXPECT_EQ(distance, c.distance);
    // The elapsed time equals the spacing, so the distance alone decides.
    EXPECT_EQ(ScreenSamplerService::shouldSave(distance, 10s, 10s), c.saves);
}

// Distances add up absolute differences: 64 cells × 15 levels = 960 is still too little, and one
// more level in the first cell gives 961. A single cell can add at most 255.
INSTANTIATE_TEST_SUITE_P(
    Thumbnails, ScreenSamplerChangeTest,
    ::testing::Values(ChangeCase{"still", thumbnail(100), thumbnail(100), 0, false},
                      ChangeCase{"fifteenLevels", thumbnail(100), thumbnail(115), 960, false},
                      ChangeCase{"justEnough", thumbnail(100), thumbnail(115, 116), 961, true},
                      ChangeCase{"darker", thumbnail(115, 116), thumbnail(100), 961, true},
                      ChangeCase{"oneCellOnly", thumbnail(0), thumbnail(0, 255), 255, false},
                      ChangeCase{"blackToWhite", thumbnail(0), thumbnail(255), 16320, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenSamplerHash, DistanceRunsOverTheShorterList)
{
    // Three shared cells × 10 = 30; the other 61 are ignored.
    EXPECT_EQ(ScreenSamplerService::hashDiff(QByteArray(64, char(10)), QByteArray(3, char(0))), 30);
    EXPECT_EQ(ScreenSamplerService::hashDiff(QByteArray(), QByteArray(64, char(9))), 0);
}

TEST(ScreenSamplerHash, SpacingOfTenSecondsBetweenCaptures)
{
    EXPECT_TRUE(ScreenSamplerService::shouldSave(5000, std::nullopt, 10s));
    EXPECT_TRUE(ScreenSamplerService::shouldSave(5000, 10s, 10s)); // exactly 10 s goes on
    EXPECT_FALSE(ScreenSamplerService::shouldSave(5000, 9999ms, 10s));
    // A long wait does not make up for too small a distance.
    EXPECT_FALSE(ScreenSamplerService::shouldSave(960, 60s, 10s));
}

struct NameCase
{
    const char* name;
    const char* prefix;
    double seconds;
    QString expected;
};

class ScreenSamplerNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(ScreenSamplerNameTest, NamesCarryWholeSecondsNeverBelowZero)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(ScreenSamplerService::fileName(QString::fromLatin1(c.prefix), c.seconds), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Seconds, ScreenSamplerNameTest,
                         ::testing::Values(NameCase{"sampled", "", 12.4, QStringLiteral("12.jpg")},
                                           NameCase{"manual", "snap_", 12.4, QStringLiteral("snap_12.jpg")},
                                           NameCase{"roundsUp", "", 12.6, QStringLiteral("13.jpg")},
                                           NameCase{"halfToEven", "", 12.5, QStringLiteral("12.jpg")},
                                           NameCase{"start", "", 0.0, QStringLiteral("0.jpg")},
                                           NameCase{"negative", "snap_", -3.7, QStringLiteral("snap_0.jpg")},
                                           NameCase{"long", "", 3725.2, QStringLiteral("3725.jpg")}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
