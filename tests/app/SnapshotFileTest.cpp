/*
 * Runs writeSnapshotFile against real temporary folders and reads the results back as images. The
 * call returns the bare file name it used, or an empty string when it wrote nothing. A taken name
 * gets a number, starting at 2, so existing files are kept. The last test lets several threads
 * compete for one stem.
 */
#include "SnapshotFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

using namespace corvinta;

namespace {

QImage picture()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

struct NameCase
{
    const char* name;
    QStringList present;
    QString expected;
};

class SnapshotFileNames : public ::testing::TestWithParam<NameCase>
{
};

} // namespace

TEST_P(SnapshotFileNames, TakesTheFirstFreeNameOfTheStem)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : GetParam().present) {
        // These files are empty and do not decode as images, so the image check below proves that
        // the returned name was written by the call.
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(writeSnapshotFile(picture(), folder, QStringLiteral("snap_7")), GetParam().expected);
    EXPECT_FALSE(QImage(folder + u'/' + GetParam().expected).isNull());
}

// With snap_7.jpg and snap_7_2.jpg present, the first free name is snap_7_3.jpg. A file of another
// stem does not affect the numbering.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotFileNames,
    ::testing::Values(NameCase{"Free", {}, QStringLiteral("snap_7.jpg")},
                      NameCase{"FirstTaken", {QStringLiteral("snap_7.jpg")}, QStringLiteral("snap_7_2.jpg")},
                      NameCase{"TwoTaken",
                               {QStringLiteral("snap_7.jpg"), QStringLiteral("snap_7_2.jpg")},
                               QStringLiteral("snap_7_3.jpg")},
                      NameCase{"OtherStem", {QStringLiteral("snap_6.jpg")}, QStringLiteral("snap_7.jpg")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnapshotFile, MakesAMissingFolderAndRefusesWhatItCannotWrite)
{
    QTemporaryDir dir;
    // Neither level of this path exists yet, so both have to be created.
    const QString folder = dir.filePath(QStringLiteral("meeting/screenshots"));
    EXPECT_EQ(writeSnapshotFile(picture(), folder, QStringLiteral("snap_1")), QStringLiteral("snap_1.jpg"));
    EXPECT_TRUE(writeSnapshotFile(QImage(), folder, QStringLiteral("snap_2")).isEmpty());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/snap_2.jpg")));

    // A file where the folder should be: nothing is written, and no loop through the names.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    {
        QFile blocker(blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(writeSnapshotFile(picture(), blocked, QStringLiteral("snap_1")).isEmpty());
}

// Snapshots of the same second written at once, as a click's and the sampler's are: each gets a
// name of its own and none fails because another took its name first.
TEST(SnapshotFile, WritersAtOnceEachGetANameOfTheirOwn)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shots"));
    constexpr int kWriters = 8;
    const QImage image = picture();
    for (int round = 0; round < 20; ++round) {
        // A new stem per round makes the writers start again from an unused name.
        const QString stem = QStringLiteral("snap_") + QString::number(round);
        // Sized up front: each thread assigns its own element, so no lock is needed and nothing
        // reallocates.
        std::vector<QString> names(kWriters);
        // Holds the threads until all eight have started, so that their writes overlap.
        std::latch ready(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                ready.arrive_and_wait();
                names[size_t(i)] = writeSnapshotFile(image, folder, stem);
            });
        // Joining comes before the names are read and before an ASSERT can leave the test with
        // threads still running.
        for (std::thread& writer : writers)
            writer.join();
        QSet<QString> distinct;
        for (const QString& name : names) {
            ASSERT_FALSE(name.isEmpty()) << "round " << round;
            distinct.insert(name);
            EXPECT_FALSE(QImage(folder + u'/' + name).isNull()) << name.toStdString();
        }
        EXPECT_EQ(distinct.size(), kWriters) << "round " << round;
    }
}
