#include "LocalHttpServer.h"
#include "PresignedDownloadService.h"
#include "TestSupport.h"
#include "TestZip.h"
#include "ModelPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcorotask.h>

#include <gtest/gtest.h>

using corvinta::test::LocalHttpServer;
using corvinta::test::makeZip;

namespace {

// A zip whose only entry is named "../escape.txt" (written by hand: zip refuses such names).
QByteArray escapingZip()
{
    const QByteArray name = "../escape.txt";
    const QByteArray data = "outside";
    auto le16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [](QByteArray& b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    // CRC-32 of "outside"
    quint32 crc = 0xffffffff;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    crc ^= 0xffffffff;
    QByteArray zip;
    le32(zip, 0x04034b50); le16(zip, 10); le16(zip, 0); le16(zip, 0); le16(zip, 0); le16(zip, 0);
    le32(zip, crc); le32(zip, data.size()); le32(zip, data.size()); le16(zip, name.size()); le16(zip, 0);
    zip += name + data;
    const quint32 central = zip.size();
    le32(zip, 0x02014b50); le16(zip, 20); le16(zip, 10); le16(zip, 0); le16(zip, 0); le16(zip, 0); le16(zip, 0);
    le32(zip, crc); le32(zip, data.size()); le32(zip, data.size()); le16(zip, name.size()); le16(zip, 0);
    le16(zip, 0); le16(zip, 0); le16(zip, 0); le32(zip, 0); le32(zip, 0);
    zip += name;
    const quint32 centralSize = zip.size() - central;
    le32(zip, 0x06054b50); le16(zip, 0); le16(zip, 0); le16(zip, 1); le16(zip, 1);
    le32(zip, centralSize); le32(zip, central); le16(zip, 0);
    return zip;
}

QStringList leftoverArchives()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("corvinta-*.zip")});
}

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs one download and returns the error text ("" on success).
QString runDownload(const QUrl& url, const QString& dest, QList<DownloadProgress>* reports = nullptr)
{
    PresignedDownloadService service;
    try {
        corvinta::test::await(service.download(url, dest, [reports](const DownloadProgress& p) {
            if (reports)
                reports->append(p);
        }));
        return QString();
    } catch (const ArchiveDownloadError& e) {
        return e.description();
    }
}

class PresignedDownload : public ::testing::Test {
protected:
    void SetUp() override { m_before = leftoverArchives(); }
    void TearDown() override { EXPECT_EQ(leftoverArchives(), m_before) << "temporary archive left behind"; }
    LocalHttpServer m_server;
    QTemporaryDir m_root;
    QStringList m_before;
};

} // namespace

TEST_F(PresignedDownload, UnpacksGoodArchiveAndKeepsOtherFiles)
{
    const QString dest = m_root.path() + QStringLiteral("/models/Qwen/Qwen3-4B-GGUF");
    QDir().mkpath(dest);
    QFile keep(dest + QStringLiteral("/keep.txt"));
    keep.open(QIODevice::WriteOnly);
    keep.write("mine");
    keep.close();
    QFile old(dest + QStringLiteral("/model.gguf"));
    old.open(QIODevice::WriteOnly);
    old.write("old");
    old.close();

    QByteArray weights(300'000, Qt::Uninitialized);
    for (char& c : weights)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray body = makeZip({{QStringLiteral("model.gguf"), weights},
                                     {QStringLiteral("sub/config.json"), "{}"}});
    m_server.setRoute("/qwen3-4b-4bit.zip", {200, body, {}, -1, 32 * 1024, 20});
    QList<DownloadProgress> reports;
    corvinta::test::LogCapture logs;
    EXPECT_EQ(runDownload(m_server.url().resolved(QUrl(QStringLiteral("/qwen3-4b-4bit.zip"))), dest, &reports), QString());
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/model.gguf")).size(), 300'000) << "overwritten";
    EXPECT_EQ(readFile(dest + QStringLiteral("/sub/config.json")), QStringLiteral("{}"));
    EXPECT_EQ(readFile(dest + QStringLiteral("/keep.txt")), QStringLiteral("mine"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[PresignedDownload] ✅ Extracted to ") + dest));
    EXPECT_TRUE(QDir(m_root.path() + QStringLiteral("/models/Qwen")).entryList({QStringLiteral(".corvinta-unpack-*")},
                QDir::Dirs | QDir::Hidden).isEmpty());

    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.last().bytesDownloaded, body.size());
    EXPECT_DOUBLE_EQ(reports.last().fraction, 1.0);
    EXPECT_EQ(reports.last().totalBytes, body.size());
    EXPECT_GT(reports.last().bytesPerSecond, 0.0) << "a slow transfer has a measurable speed";
}

struct FailureCase {
    const char* name;
    LocalHttpServer::Route route;
    const char* expectedPrefix;
};

class PresignedDownloadFailures : public PresignedDownload, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PresignedDownloadFailures, FailWithSentenceAndLeaveNothing)
{
    const QString dest = m_root.path() + QStringLiteral("/models/x");
    m_server.setRoute("/a.zip", GetParam().route);
    const QString error = runDownload(m_server.url().resolved(QUrl(QStringLiteral("/a.zip"))), dest);
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(GetParam().expectedPrefix))) << error.toStdString();
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/models/escape.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PresignedDownloadFailures,
    ::testing::Values(FailureCase{"NotFound", {404, "nope", {}, -1, 0, 0}, "Download failed (HTTP 404)."},
                      FailureCase{"NotAZip", {200, "this is not a zip", {}, -1, 0, 0}, "Zip extraction failed (exit 9)."},
                      FailureCase{"ConnectionDrops", {200, QByteArray(5000, 'z'), {}, 100'000, 0, 0}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresignedDownload, EntryThatWouldEscapeStaysInsideItsFolder)
{
    const QString dest = m_root.path() + QStringLiteral("/models/x");
    m_server.setRoute("/a.zip", {200, escapingZip(), {}, -1, 0, 0});
    runDownload(m_server.url().resolved(QUrl(QStringLiteral("/a.zip"))), dest);
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/models/escape.txt")));
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/escape.txt")));
    const QStringList inside = QDir(dest).entryList(QDir::Files);
    EXPECT_TRUE(inside.isEmpty() || inside == QStringList{QStringLiteral("escape.txt")});
}

// unzip writes the first entry and then stops at the damaged second one: the model folder must
// not count as present with half an archive in it.
TEST_F(PresignedDownload, HalfUnpackedArchiveLeavesNoModelBehind)
{
    const QString id = QStringLiteral("Qwen/Qwen3-4B-GGUF");
    corvinta::ModelPaths::clearModelCache();
    QByteArray second(4096, 'b');
    QByteArray body = makeZip(
        {{QStringLiteral("first.gguf"), QByteArray(4096, 'a')}, {QStringLiteral("second.gguf"), second}},
        /*stored=*/true);
    const qsizetype at = body.indexOf(second);
    ASSERT_GT(at, 0);
    body[at + 100] = 'X'; // bad CRC in the second entry
    m_server.setRoute("/qwen3-4b-4bit.zip", {200, body, {}, -1, 0, 0});

    const QString dest = corvinta::ModelPaths::modelDir(id);
    const QString error =
        runDownload(m_server.url().resolved(QUrl(QStringLiteral("/qwen3-4b-4bit.zip"))), dest);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Zip extraction failed (exit "))) << error.toStdString();
    EXPECT_FALSE(corvinta::ModelPaths::isDownloaded(id));
    EXPECT_FALSE(QFile::exists(dest + QStringLiteral("/first.gguf")));
    EXPECT_TRUE(QDir(QFileInfo(dest).absolutePath())
                    .entryList({QStringLiteral(".corvinta-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty());
}

// Into an empty folder the whole unpacked tree arrives in one step, nested folders included.
TEST_F(PresignedDownload, ArchiveIntoEmptyFolderArrivesWhole)
{
    corvinta::ModelPaths::clearModelCache();
    const QString parent = corvinta::ModelPaths::whisperParentDir();
    m_server.setRoute("/whisper-small-q5_1.zip",
                      {200,
                       makeZip({{QStringLiteral("small-q5_1/ggml-small-q5_1.bin"), QByteArray(2048, 'w')}}),
                       {},
                       -1,
                       0,
                       0});
    EXPECT_EQ(runDownload(m_server.url().resolved(QUrl(QStringLiteral("/whisper-small-q5_1.zip"))), parent),
              QString());
    EXPECT_EQ(QFileInfo(parent + QStringLiteral("/small-q5_1/ggml-small-q5_1.bin")).size(), 2048);
    EXPECT_TRUE(corvinta::ModelPaths::isWhisperDownloaded());
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("small-q5_1")});
}

TEST(DownloadProgressTracker, SamplingAndThrottling)
{
    DownloadProgressTracker t;
    // The first report always comes, with speed 0.
    auto first = t.onDataWritten(10.0, 100'000, 10'000'000);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->bytesPerSecond, 0.0);
    EXPECT_DOUBLE_EQ(first->fraction, 0.01);
    // 0.05 s later: held back, but the sample counts.
    EXPECT_FALSE(t.onDataWritten(10.05, 200'000, 10'000'000));
    // 1 s after the oldest sample of the window: 1,000,000 B/s.
    auto later = t.onDataWritten(11.0, 1'100'000, 10'000'000);
    ASSERT_TRUE(later);
    EXPECT_DOUBLE_EQ(later->bytesPerSecond, 1'000'000.0);
    // The completion report comes even 0.01 s later.
    EXPECT_TRUE(t.onDataWritten(11.01, 10'000'000, 10'000'000));
    // After a gap of more than 2 s only the new sample remains: speed 0.
    auto gap = t.onDataWritten(20.0, 10'000'000, -1);
    ASSERT_TRUE(gap);
    EXPECT_DOUBLE_EQ(gap->bytesPerSecond, 0.0);
    EXPECT_DOUBLE_EQ(gap->fraction, 0.0);
    EXPECT_EQ(gap->totalBytes, 0);
    // Unknown totals are throttled too; exactly 0.125 s later is delivered.
    EXPECT_FALSE(t.onDataWritten(20.05, 10'000'001, -1));
    EXPECT_TRUE(t.onDataWritten(20.125, 10'000'002, -1));
}

TEST(DownloadProgressTracker, SampleExactlyTwoSecondsOldIsKept)
{
    DownloadProgressTracker t;
    t.onDataWritten(1.0, 0, 1'000'000);
    auto r = t.onDataWritten(3.0, 500'000, 1'000'000);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->bytesPerSecond, 250'000.0);
}
