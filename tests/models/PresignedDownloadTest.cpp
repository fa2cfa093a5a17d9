/*
 * Tests the fetching and unpacking of model archives against a local HTTPS server, plus the
 * tracker that turns byte counts into progress reports. A typical test builds a zip in memory,
 * gives it to the server as a route, derives the expected size and SHA-256 from the same bytes,
 * runs one download and then looks at the error text and the disk. The fixture holds the server, a
 * temporary folder and the list of destinations used, which its teardown checks for leftovers.
 * Tests that go through `ModelPaths` share folders with each other, so they clear the model cache
 * before they start. The tracker tests need neither server nor disk, because they pass the time in
 * as a number.
 */
#include "LocalHttpServer.h"
#include "ModelPaths.h"
#include "PresignedDownloadService.h"
#include "TestSupport.h"
#include "TestZip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcorotask.h>

using namespace corvinta;

using corvinta::test::LocalHttpServer;
using corvinta::test::makeZip;

namespace {

// A zip whose only entry is named "../escape.txt" (written by hand: zip refuses such names).
QByteArray escapingZip()
{
    // The name is 13 bytes and the data 7. With the fixed 30-byte local header this puts the
    // central directory at offset 50, and its single record takes 46 + 13 = 59 bytes.
    const QByteArray name = "../escape.txt";
    const QByteArray data = "outside";
    // Zip fields are little-endian whatever the host is, so the bytes are appended low one first:
    // 0x04034b50 becomes 50 4b 03 04, which starts with the letters PK.
    auto le16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto le32 = [](QByteArray& b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    // CRC-32 of "outside"
    quint32 crc = 0xffffffff;
    // Bitwise reflected CRC-32. `0 - (crc & 1)` is all ones when the low bit is set and zero
    // otherwise, so the polynomial is mixed in without a branch. The checksum has to be right, or
    // unpacking could fail for damage instead of for the entry's name.
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    crc ^= 0xffffffff;
    QByteArray zip;
    // Local file header. The fields follow in fixed order: version needed, flags, method (0,
    // stored), time, date, CRC, packed size, unpacked size, name length and extra length. Both
    // sizes are equal because nothing is compressed.
    le32(zip, 0x04034b50);
    le16(zip, 10);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le32(zip, crc);
    le32(zip, data.size());
    le32(zip, data.size());
    le16(zip, name.size());
    le16(zip, 0);
    zip += name + data;
    // Taken before the directory is written, since the end record must give the offset where the
    // directory starts.
    const quint32 central = zip.size();
    // Central directory record. It repeats the CRC, sizes and name of the local header, and the
    // two must agree. The last 32-bit field is the offset of the local header, 0 because the entry
    // opens the archive.
    le32(zip, 0x02014b50);
    le16(zip, 20);
    le16(zip, 10);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le32(zip, crc);
    le32(zip, data.size());
    le32(zip, data.size());
    le16(zip, name.size());
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 0);
    le32(zip, 0);
    le32(zip, 0);
    zip += name;
    const quint32 centralSize = zip.size() - central;
    // End of central directory: two disk numbers, the entry count on this disk and in total (1 and
    // 1), the directory's size and offset, and an empty archive comment.
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 1);
    le16(zip, 1);
    le32(zip, centralSize);
    le32(zip, central);
    le16(zip, 0);
    return zip;
}

// A file that cannot be opened gives an empty string, so comparing with non-empty text also fails
// when the file is missing.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The expected size and digest come from the exact bytes passed in. A test that damages an archive
// must do so before this call if the damage is meant to get past the hash check.
ArchiveCheck checkOf(const QByteArray& body)
{
    return {body.size(),
            QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())};
}

// The archives, whole or partial, and unpack folders that downloads left beside a model folder.
QStringList archivesBeside(const QString& dest)
{
    // `cleanPath` drops a trailing slash; with one, `absolutePath` would name the model folder
    // itself instead of its parent. `Hidden` is needed because the names begin with a dot. A
    // parent that does not exist gives an empty list.
    return QDir(QFileInfo(QDir::cleanPath(dest)).absolutePath())
        .entryList({QStringLiteral(".corvinta-*")}, QDir::AllEntries | QDir::Hidden);
}

// GoogleTest builds a new fixture object for each test, so routes, request counts, the temporary
// folder and the destinations start fresh. `TearDown` runs before the members are destroyed, so
// the folders are still there to be inspected.
class PresignedDownload : public ::testing::Test
{
protected:
    // Archives are fetched and unpacked beside the destination: after each download, failed or
    // not, no whole archive and no unpack folder is left there (a dropped transfer keeps its
    // ".part" file for the next call to resume).
    void TearDown() override
    {
        for (const QString& dest : m_destinations) {
            QStringList left = archivesBeside(dest);
            left.removeIf([](const QString& name) { return name.endsWith(u".part"); });
            EXPECT_TRUE(left.isEmpty())
                << "left beside " << dest.toStdString() << ": " << left.join(u' ').toStdString();
        }
    }

    // `path` must begin with a slash, so that it replaces the whole path of the server's URL and
    // keeps scheme, host and port.
    QUrl at(const char* path) const { return m_server.url().resolved(QUrl(QString::fromLatin1(path))); }
    // Serves `body` at `path` and returns its check.
    ArchiveCheck serve(const QByteArray& path, const QByteArray& body, int chunkBytes = 0)
    {
        // The -1 declares no length other than the body's own. The last value is nonzero only for
        // a chunked reply, which spreads the transfer out in time.
        m_server.setRoute(path, {200, body, {}, -1, chunkBytes, chunkBytes > 0 ? 20 : 0});
        return checkOf(body);
    }
    // Runs one download and returns the error text ("" on success).
    QString runDownload(const QUrl& url, const ArchiveCheck& check, const QString& dest,
                        QList<DownloadProgress>* reports = nullptr, qint64 maxUnpackedBytes = -1)
    {
        // Recorded before the download starts, so the teardown also checks destinations whose
        // download failed.
        m_destinations << dest;
        PresignedDownloadService::Options options;
        // The local server presents its own certificate, which the client has to be told to accept
        // for the HTTPS connection to succeed.
        options.trustedCertificates = {m_server.certificate()};
        // A negative value keeps the default cap of the options, while 0 is passed on as a real
        // cap.
        if (maxUnpackedBytes >= 0)
            options.maxUnpackedBytes = maxUnpackedBytes;
        PresignedDownloadService service(options);
        try {
            // The callback keeps the bare `reports` pointer, so the caller's list must outlive
            // this call. A null pointer drops the reports.
            corvinta::test::await(service.download(url, check, dest, [reports](const DownloadProgress& p) {
                if (reports)
                    reports->append(p);
            }));
            // Success and failure share one return value: tests compare with an empty string for
            // success. Exceptions of other types are not caught here and fail the test.
            return QString();
        } catch (const ArchiveDownloadError& e) {
            return e.description();
        }
    }

    LocalHttpServer m_server{LocalHttpServer::Mode::Https};
    QTemporaryDir m_root;
    QStringList m_destinations; // of every download the test ran
};

} // namespace

TEST_F(PresignedDownload, UnpacksGoodArchiveAndKeepsOtherFiles)
{
    // The destination already holds two files: `keep.txt`, which the archive does not contain, and
    // `model.gguf`, which it does. One must survive and the other be replaced.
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

    // Random bytes hardly compress, so the archive stays near 300,000 bytes and goes out in about
    // ten chunks of 32 KiB. That gives the download time to report more than once. The size also
    // tells the new file from the 3-byte old one.
    QByteArray weights(300'000, Qt::Uninitialized);
    for (char& c : weights)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray body =
        makeZip({{QStringLiteral("model.gguf"), weights}, {QStringLiteral("sub/config.json"), "{}"}});
    const ArchiveCheck check = serve("/qwen3-4b-4bit.zip", body, 32 * 1024);
    QList<DownloadProgress> reports;
    corvinta::test::LogCapture logs;
    EXPECT_EQ(runDownload(at("/qwen3-4b-4bit.zip"), check, dest, &reports), QString());
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/model.gguf")).size(), 300'000) << "overwritten";
    EXPECT_EQ(readFile(dest + QStringLiteral("/sub/config.json")), QStringLiteral("{}"));
    EXPECT_EQ(readFile(dest + QStringLiteral("/keep.txt")), QStringLiteral("mine"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[PresignedDownload] ✅ Extracted to ") + dest));
    // Stricter than the teardown, which tolerates a `.part` file: after a success even that must
    // be gone.
    EXPECT_TRUE(archivesBeside(dest).isEmpty()) << archivesBeside(dest).join(u' ').toStdString();

    // An assertion that ends the test, because `reports.last()` below needs a non-empty list.
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.last().bytesDownloaded, body.size());
    EXPECT_DOUBLE_EQ(reports.last().fraction, 1.0);
    EXPECT_EQ(reports.last().totalBytes, body.size());
    EXPECT_GT(reports.last().bytesPerSecond, 0.0) << "a slow transfer has a measurable speed";
}

// One bad server reply and the start of the error it must produce. The `name` becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct FailureCase
{
    const char* name;
    LocalHttpServer::Route route;
    const char* expectedPrefix;
};

class PresignedDownloadFailures : public PresignedDownload, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(PresignedDownloadFailures, FailWithSentenceAndLeaveNothing)
{
    const QString dest = m_root.path() + QStringLiteral("/models/x");
    m_server.setRoute("/a.zip", GetParam().route);
    // Size and digest are those of the body actually served, so the check itself does not cause
    // the failure. The 17 bytes of "this is not a zip" match their hash and are rejected later, as
    // an archive.
    ArchiveCheck check = checkOf(GetParam().route.body);
    // For a reply that announces more than it sends, the expected size follows the announcement:
    // 100,000 expected and 5,000 delivered, the two numbers in the error text.
    if (GetParam().route.declaredLength >= 0)
        check.sizeBytes = GetParam().route.declaredLength;
    const QString error = runDownload(at("/a.zip"), check, dest);
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(GetParam().expectedPrefix))) << error.toStdString();
    // Listing a folder that does not exist also gives an empty list, so this holds whether or not
    // the destination was created.
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/models/escape.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PresignedDownloadFailures,
    ::testing::Values(FailureCase{"NotFound", {404, "nope", {}, -1, 0, 0}, "Download failed (HTTP 404)."},
                      FailureCase{"NotAZip",
                                  {200, "this is not a zip", {}, -1, 0, 0},
                                  "The model archive is not a readable zip file."},
                      FailureCase{"ConnectionDrops",
                                  {200, QByteArray(5000, 'z'), {}, 100'000, 0, 0},
                                  "Download of .corvinta-archive-a.zip is incomplete: 5000 of 100000 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresignedDownload, EntryThatWouldEscapeIsRefused)
{
    const QString dest = m_root.path() + QStringLiteral("/models/x");
    // The hash matches this archive, so the refusal must come from looking at the entry's name.
    const ArchiveCheck check = serve("/a.zip", escapingZip());
    const QString error = runDownload(at("/a.zip"), check, dest);
    EXPECT_TRUE(error.contains(u"outside its folder")) << error.toStdString();
    // Seen from `models/x`, or from an unpack folder beside it, `../escape.txt` lands in `models`.
    // The next line looks one level higher still.
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/models/escape.txt")));
    EXPECT_FALSE(QFile::exists(m_root.path() + QStringLiteral("/escape.txt")));
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// unzip writes the first entry and then stops at the damaged second one: the model folder must
// not count as present with half an archive in it.
TEST_F(PresignedDownload, HalfUnpackedArchiveLeavesNoModelBehind)
{
    const QString id = QStringLiteral("Qwen/Qwen3-4B-GGUF");
    // `ModelPaths` is shared between tests, and several here use this same id. A model left by an
    // earlier one would make `isDownloaded` true and spoil the result.
    corvinta::ModelPaths::clearModelCache();
    QByteArray second(4096, 'b');
    QByteArray body = makeZip(
        {{QStringLiteral("first.gguf"), QByteArray(4096, 'a')}, {QStringLiteral("second.gguf"), second}},
        /*stored=*/true);
    // Works because the entries are stored uncompressed, so the 4096 bytes appear in the archive
    // as they are. `indexOf` gives -1 if they do not, and the assertion stops the test before a
    // wrong byte is changed.
    const qsizetype secondAt = body.indexOf(second);
    ASSERT_GT(secondAt, 0);
    // Overwriting one byte in place keeps the sizes and offsets valid; only the entry's CRC no
    // longer fits its data.
    body[secondAt + 100] = 'X'; // bad CRC in the second entry
    // Computed after the damage, so the download passes its hash check and the failure happens
    // during extraction.
    const ArchiveCheck check = serve("/qwen3-4b-4bit.zip", body);

    const QString dest = corvinta::ModelPaths::modelDir(id);
    const QString error = runDownload(at("/qwen3-4b-4bit.zip"), check, dest);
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
    // The archive carries its own `small-q5_1` folder, so it is unpacked into the parent and not
    // into the variant folder.
    const ArchiveCheck check =
        serve("/whisper-small-q5_1.zip",
              makeZip({{QStringLiteral("small-q5_1/ggml-small-q5_1.bin"), QByteArray(2048, 'w')}}));
    EXPECT_EQ(runDownload(at("/whisper-small-q5_1.zip"), check, parent), QString());
    EXPECT_EQ(QFileInfo(parent + QStringLiteral("/small-q5_1/ggml-small-q5_1.bin")).size(), 2048);
    EXPECT_TRUE(corvinta::ModelPaths::isWhisperDownloaded());
    // Hidden entries are listed too, so an unpack folder or archive left inside the destination
    // would show up here.
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("small-q5_1")});
}

// The tracker takes time in seconds, bytes so far and the total, and returns a report or nothing.
// These calls form one sequence on one tracker, so changing a time or byte count affects the
// expectations after it.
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
    // Measured from the sample at 10.0: (1,100,000 - 100,000) bytes over 1 s. Starting from the
    // held-back sample at 10.05 would give about 947,368 instead.
    EXPECT_DOUBLE_EQ(later->bytesPerSecond, 1'000'000.0);
    // The completion report comes even 0.01 s later.
    EXPECT_TRUE(t.onDataWritten(11.01, 10'000'000, 10'000'000));
    // After a gap of more than 2 s only the new sample remains: speed 0.
    auto gap = t.onDataWritten(20.0, 10'000'000, -1);
    ASSERT_TRUE(gap);
    EXPECT_DOUBLE_EQ(gap->bytesPerSecond, 0.0);
    // With a total of -1 no share can be computed, so the fraction is 0 and the total is reported
    // as 0 rather than as a negative number.
    EXPECT_DOUBLE_EQ(gap->fraction, 0.0);
    EXPECT_EQ(gap->totalBytes, 0);
    // Unknown totals are throttled too; exactly 0.125 s later is delivered.
    EXPECT_FALSE(t.onDataWritten(20.05, 10'000'001, -1));
    // The interval counts from the last delivered report, at 20.0, not from the call held back at
    // 20.05, which is only 0.075 s earlier. The value 0.125 is exact in binary, so the boundary is
    // hit without rounding.
    EXPECT_TRUE(t.onDataWritten(20.125, 10'000'002, -1));
}

TEST(DownloadProgressTracker, SampleExactlyTwoSecondsOldIsKept)
{
    DownloadProgressTracker t;
    t.onDataWritten(1.0, 0, 1'000'000);
    // Both samples count: 500,000 bytes over 2 s is 250,000 B/s. If the window dropped a sample at
    // exactly 2 s, a single sample would remain and the speed would be 0.
    auto r = t.onDataWritten(3.0, 500'000, 1'000'000);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->bytesPerSecond, 250'000.0);
}

// An archive whose variant folder exists already is merged into it: files of the same name are
// replaced, other files of the folder stay.
TEST_F(PresignedDownload, ExistingVariantFolderIsMergedNotReplaced)
{
    const QString parent = m_root.path() + QStringLiteral("/models/ggerganov/whisper.cpp");
    // The clash lies one level below the destination: `small-q5_1` exists both on disk and in the
    // archive, so merging has to go down into the folders.
    QDir().mkpath(parent + QStringLiteral("/small-q5_1"));
    QFile mine(parent + QStringLiteral("/small-q5_1/notes.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    const ArchiveCheck check =
        serve("/whisper-small-q5_1.zip",
              makeZip({{QStringLiteral("small-q5_1/ggml-small-q5_1.bin"), QByteArray(2048, 'w')}}));
    EXPECT_EQ(runDownload(at("/whisper-small-q5_1.zip"), check, parent), QString());
    EXPECT_EQ(readFile(parent + QStringLiteral("/small-q5_1/notes.txt")), QStringLiteral("mine"));
    EXPECT_EQ(QFileInfo(parent + QStringLiteral("/small-q5_1/ggml-small-q5_1.bin")).size(), 2048);
}

// Each ends in a clear error with nothing unpacked and nothing counted as present.
struct RefusedCase
{
    const char* name;
    QByteArray body;
    // The two flags spoil the request rather than the archive: one replaces the expected digest,
    // the other changes the URL's scheme. A `maxUnpackedBytes` of -1 keeps the default cap.
    bool wrongHash;
    bool plainHttp;
    qint64 maxUnpackedBytes;
    const char* errorFragment;
};

class PresignedDownloadRefusals : public PresignedDownload, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(PresignedDownloadRefusals, EndInAClearErrorWithNothingPresent)
{
    const RefusedCase& c = GetParam();
    corvinta::ModelPaths::clearModelCache();
    const QString id = QStringLiteral("Qwen/Qwen3-4B-GGUF");
    const QString dest = corvinta::ModelPaths::modelDir(id);
    ArchiveCheck check = serve("/qwen3-4b-4bit.zip", c.body);
    // Keeps the 64-digit length of a SHA-256, so the value is wrong but its form is right.
    if (c.wrongHash)
        check.sha256 = QString(64, u'0');
    QUrl url = at("/qwen3-4b-4bit.zip");
    // Host, port and path stay the same; only the scheme differs, and the test then expects that
    // no request was counted.
    if (c.plainHttp)
        url.setScheme(QStringLiteral("http"));
    const QString error = runDownload(url, check, dest, nullptr, c.maxUnpackedBytes);
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorFragment))) << error.toStdString();
    EXPECT_FALSE(corvinta::ModelPaths::isDownloaded(id));
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // Exactly one request otherwise: a refused archive is not fetched a second time.
    EXPECT_EQ(m_server.requestCount("/qwen3-4b-4bit.zip"), c.plainHttp ? 0 : 1);
    for (const QString& left : archivesBeside(dest))
        EXPECT_TRUE(left.endsWith(u".part")) << left.toStdString(); // only a transfer to resume
}

// In `ZipBomb` each entry holds one byte but claims 0xF0000000, or 4,026,531,840. Each claim fits
// in 32 bits, but their sum, 12,079,595,520, does not: a 32-bit total would wrap to 3,489,660,928.
// `PastTheCap` claims nothing false; its 65,536 bytes simply exceed a cap of 16,384.
INSTANTIATE_TEST_SUITE_P(
    Archives, PresignedDownloadRefusals,
    ::testing::Values(
        RefusedCase{"SymbolicLink",
                    corvinta::test::handZip({{"model.gguf", "weights", -1, false},
                                             {"link", "/etc/passwd", -1, true}}),
                    false, false, -1, "symbolic link"},
        RefusedCase{"ZipBomb",
                    corvinta::test::handZip({{"a.gguf", "x", qint64(0xF0000000), false},
                                             {"b.gguf", "x", qint64(0xF0000000), false},
                                             {"c.gguf", "x", qint64(0xF0000000), false}}),
                    false, false, -1, "unpacks to more than"},
        RefusedCase{"PastTheCap",
                    corvinta::test::makeZip({{QStringLiteral("model.gguf"), QByteArray(64 * 1024, 'z')}}),
                    false, false, 16 * 1024, "unpacks to more than"},
        RefusedCase{"WrongHash",
                    corvinta::test::makeZip({{QStringLiteral("model.gguf"), QByteArray(1024, 'z')}}), true,
                    false, -1, "SHA-256"},
        RefusedCase{"PlainHttp",
                    corvinta::test::makeZip({{QStringLiteral("model.gguf"), QByteArray(1024, 'z')}}), false,
                    true, -1, "HTTPS only"}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer dropped at 40 % and at 90 % resumes with Range requests and ends whole.
TEST_F(PresignedDownload, DroppedTransferResumesFromWhereItStopped)
{
    corvinta::ModelPaths::clearModelCache();
    QByteArray weights(200'000, Qt::Uninitialized);
    for (char& c : weights)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray body = makeZip({{QStringLiteral("model.gguf"), weights}}, /*stored=*/true);
    // Multiplying before dividing matters, since `4 / 10` alone is 0 in integers. A body of
    // 200,120 bytes would be cut at 80,048 and at 180,108.
    const qint64 at40 = body.size() * 4 / 10;
    const qint64 at90 = body.size() * 9 / 10;
    const LocalHttpServer::Route drop40{200, body, {}, -1, 0, 0, at40, true};
    // The cut is a position in the whole body, not in the resumed piece: this reply starts at
    // `at40` and stops at `at90`, where the third request continues.
    const LocalHttpServer::Route drop90{200, body, {}, -1, 0, 0, at90, true};
    const LocalHttpServer::Route whole{200, body, {}, -1, 0, 0, -1, true};
    // Successive requests get successive routes, so their order here is the order of the drops.
    m_server.setRoutes("/qwen3-4b-4bit.zip", {drop40, drop90, whole});
    const QString dest = corvinta::ModelPaths::modelDir(QStringLiteral("Qwen/Qwen3-4B-GGUF"));
    QList<DownloadProgress> reports;
    // Both resumptions happen within this single call; the caller does not retry.
    EXPECT_EQ(runDownload(at("/qwen3-4b-4bit.zip"), checkOf(body), dest, &reports), QString());
    QFile model(dest + QStringLiteral("/model.gguf"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    EXPECT_EQ(model.readAll(), weights);
    const auto requests = m_server.requests("/qwen3-4b-4bit.zip");
    ASSERT_EQ(requests.size(), 3);
    EXPECT_FALSE(requests[0].headers.contains("range"));
    // Byte positions start at 0, so after `at40` received bytes the first missing one has the
    // number `at40`. The open end asks for the rest.
    EXPECT_EQ(requests[1].headers.value("range"), "bytes=" + QByteArray::number(at40) + '-');
    EXPECT_EQ(requests[2].headers.value("range"), "bytes=" + QByteArray::number(at90) + '-');
    ASSERT_FALSE(reports.isEmpty());
    // The count includes the pieces fetched before each drop, not just the last tenth.
    EXPECT_EQ(reports.last().bytesDownloaded, body.size());
    EXPECT_TRUE(archivesBeside(dest).isEmpty());
}

// What a crash left beside the model folders goes at the next start; a transfer to resume stays.
TEST(PresignedDownloadLeftovers, RemovedAtTheNextStart)
{
    QTemporaryDir root;
    const QString owner = root.path() + QStringLiteral("/Qwen");
    // The unpack folder has a folder inside it, so removing it has to be recursive.
    QDir().mkpath(owner + QStringLiteral("/.corvinta-unpack-1234/inner"));
    QDir().mkpath(owner + QStringLiteral("/Qwen3-4B-GGUF"));
    // A whole archive, a partial one and an installed model, all in the owner folder one level
    // below the root that is cleaned. Only the first of them should go, together with the unpack
    // folder.
    for (const QString& name :
         {QStringLiteral("/.corvinta-archive-a.zip"), QStringLiteral("/.corvinta-archive-b.zip.part"),
          QStringLiteral("/Qwen3-4B-GGUF/model.gguf")}) {
        QFile f(owner + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    PresignedDownloadService::removeLeftovers(root.path());
    // `Hidden` is needed to see the `.part` file at all, and sorting by name makes the order of
    // the list predictable.
    EXPECT_EQ(QDir(owner).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral(".corvinta-archive-b.zip.part"), QStringLiteral("Qwen3-4B-GGUF")}));
}
