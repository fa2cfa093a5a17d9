#include "HubClient.h"

#include "LocalHttpServer.h"
#include "ModelPaths.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "WaitForTask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stop_token>

using corvinta::HubClient;
using corvinta::HubError;
using corvinta::test::LocalHttpServer;

namespace {

const QString kRepo = QStringLiteral("Qwen/Qwen3-4B-GGUF");
const QByteArray kListingTarget = LocalHttpServer::hubListingTarget(kRepo);

QByteArray fileTarget(const QString& name)
{
    return LocalHttpServer::hubFileTarget(kRepo, name);
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray payload(int bytes, char seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i)
        data[i] = char(seed + i * 7);
    return data;
}

using ListedFile = LocalHttpServer::HubFile;

// A hub-shaped repository: the listing and, for each file, its download route.
class FakeHub
{
public:
    void publish(const QList<ListedFile>& files) { server.publishRepository(kRepo, files); }

    LocalHttpServer server;
};

struct DownloadOutcome
{
    QStringList paths;
    QString error;
    QList<double> progress;
};

DownloadOutcome download(HubClient& hub, const QStringList& patterns, const QString& dest,
                         std::stop_token stop = {})
{
    DownloadOutcome outcome;
    try {
        outcome.paths = corvinta::test::waitForTask(hub.download(
            kRepo, QStringLiteral("main"), patterns, dest, [&](double f) { outcome.progress << f; }, stop));
    } catch (const HubError& error) {
        outcome.error = error.message();
    }
    return outcome;
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QStringList wholeFilesIn(const QString& dir)
{
    QStringList whole;
    for (const QString& name : filesIn(dir)) {
        if (!corvinta::ModelPaths::isTemporaryName(name))
            whole << name;
    }
    return whole;
}

class HubClientTest : public ::testing::Test
{
protected:
    FakeHub hub;
    QTemporaryDir dest;
};

TEST_F(HubClientTest, ListsFilesWithSizesAndChecksums)
{
    const QByteArray model = payload(5000, 1);
    hub.publish(
        {{QStringLiteral("model-Q4_K_M.gguf"), model}, {QStringLiteral("README.md"), "hello", false}});
    HubClient client(hub.server.url());
    const auto files = corvinta::test::waitForTask(client.listFiles(kRepo, QStringLiteral("main")));
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].path, u"model-Q4_K_M.gguf");
    EXPECT_EQ(files[0].size, 5000);
    EXPECT_EQ(files[0].sha256, sha256Hex(model));
    EXPECT_EQ(files[1].path, u"README.md");
    EXPECT_EQ(files[1].size, 5);
    EXPECT_TRUE(files[1].sha256.isEmpty());
}

TEST_F(HubClientTest, DownloadsOnlyMatchingFilesWholeWithProgress)
{
    const QByteArray model = payload(300000, 3);
    const QByteArray projector = payload(1000, 5);
    hub.publish({{QStringLiteral("model-Q4_K_M.gguf"), model},
                 {QStringLiteral("model-Q8_0.gguf"), payload(2000, 9)},
                 {QStringLiteral("mmproj-F16.gguf"), projector}});
    HubClient client(hub.server.url());
    const auto outcome =
        download(client, {QStringLiteral("*Q4_K_M.gguf"), QStringLiteral("mmproj-*")}, dest.path());

    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.paths, (QStringList{dest.filePath(QStringLiteral("model-Q4_K_M.gguf")),
                                          dest.filePath(QStringLiteral("mmproj-F16.gguf"))}));
    EXPECT_EQ(filesIn(dest.path()),
              (QStringList{QStringLiteral("mmproj-F16.gguf"), QStringLiteral("model-Q4_K_M.gguf")}));
    QFile file(dest.filePath(QStringLiteral("model-Q4_K_M.gguf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
    EXPECT_EQ(hub.server.requestCount(fileTarget(QStringLiteral("model-Q8_0.gguf"))), 0);

    ASSERT_FALSE(outcome.progress.isEmpty());
    for (qsizetype i = 1; i < outcome.progress.size(); ++i)
        EXPECT_LE(outcome.progress[i - 1], outcome.progress[i]);
    EXPECT_GE(outcome.progress.first(), 0.0);
    EXPECT_DOUBLE_EQ(outcome.progress.last(), 1.0);
}

struct BrokenCase
{
    const char* name;
    ListedFile file;
    LocalHttpServer::Route route;
    bool useRoute;
    const char* errorFragment;
};

class HubBrokenDownloadTest : public HubClientTest, public ::testing::WithParamInterface<BrokenCase>
{
};

// A file lands whole and checked, or not at all: no final file remains (a ".part" file kept for
// the next download to resume never counts as a file).
TEST_P(HubBrokenDownloadTest, LeavesNothingBehind)
{
    const BrokenCase& c = GetParam();
    hub.publish({c.file});
    if (c.useRoute)
        hub.server.setRoute(fileTarget(c.file.name), c.route);
    HubClient client(hub.server.url());
    const auto outcome = download(client, {QStringLiteral("*.gguf")}, dest.path());
    EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.errorFragment))) << outcome.error.toStdString();
    EXPECT_TRUE(wholeFilesIn(dest.path()).isEmpty()) << filesIn(dest.path()).join(u',').toStdString();
}

const QByteArray kBody = payload(4096, 7);
INSTANTIATE_TEST_SUITE_P(
    Cases, HubBrokenDownloadTest,
    ::testing::Values(BrokenCase{"WrongChecksum",
                                 {QStringLiteral("m-Q4_K_M.gguf"), kBody, true, QString(64, u'a'), -1},
                                 {},
                                 false,
                                 "SHA-256"},
                      BrokenCase{"ShorterThanListed",
                                 {QStringLiteral("m-Q4_K_M.gguf"), kBody, true, {}, kBody.size() + 100},
                                 {},
                                 false,
                                 "incomplete"},
                      BrokenCase{"ConnectionCutShort",
                                 {QStringLiteral("m-Q4_K_M.gguf"), kBody, true, {}, -1},
                                 {200, kBody.left(1000), {}, kBody.size(), 0, 0},
                                 true,
                                 "incomplete"},
                      BrokenCase{"NotFound",
                                 {QStringLiteral("m-Q4_K_M.gguf"), kBody, true, {}, -1},
                                 {404, "Entry not found", {}, -1, 0, 0},
                                 true,
                                 "HTTP 404"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HubClientTest, FailsClearly)
{
    HubClient client(hub.server.url());
    // No listing at all.
    EXPECT_TRUE(download(client, {QStringLiteral("*.gguf")}, dest.path()).error.contains(u"HTTP 404"));
    // A pattern without a listed file is a failure, not an empty success.
    hub.publish({{QStringLiteral("model-Q8_0.gguf"), payload(10, 1)}});
    EXPECT_TRUE(download(client, {QStringLiteral("*Q4_K_M.gguf")}, dest.path()).error.contains(u"matches"));
    // A listed path that would leave the destination folder.
    QTemporaryDir root;
    const QString inner = root.filePath(QStringLiteral("models/inner"));
    hub.publish({{QStringLiteral("../escape.gguf"), payload(10, 1)}});
    EXPECT_TRUE(download(client, {QStringLiteral("*.gguf")}, inner).error.contains(u"unsafe"));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("models/escape.gguf"))));
    // Nothing to ask for, and a repository id that is no repository.
    EXPECT_FALSE(download(client, {}, dest.path()).error.isEmpty());
    EXPECT_THROW(
        corvinta::test::waitForTask(client.listFiles(QStringLiteral("../x"), QStringLiteral("main"))),
        HubError);
}

// A listing past the limit is refused as it arrives, not read whole.
TEST_F(HubClientTest, ListingLargerThanAnyRealOneFails)
{
    QByteArray huge = QByteArrayLiteral("{\"siblings\": [\"");
    huge += QByteArray(int(HubClient::kMaxListingBytes) + 1024, 'a');
    huge += QByteArrayLiteral("\"]}");
    hub.server.setRoute(LocalHttpServer::hubListingTarget(kRepo), {200, huge});
    HubClient client(hub.server.url());
    QString error;
    try {
        corvinta::test::waitForTask(client.listFiles(kRepo, QStringLiteral("main")));
    } catch (const HubError& e) {
        error = e.message();
    }
    EXPECT_TRUE(error.contains(u"larger than 16 MB")) << error.toStdString();
}

TEST_F(HubClientTest, FollowsRedirectsToTheFileStore)
{
    const QByteArray model = payload(2048, 2);
    hub.publish({{QStringLiteral("m-Q4_K_M.gguf"), model}});
    hub.server.setRoute(
        fileTarget(QStringLiteral("m-Q4_K_M.gguf")),
        {302, {}, {{"Location", hub.server.url().toString().toUtf8() + "/blobs/abc"}}, -1, 0, 0});
    hub.server.setRoute("/blobs/abc", {200, model, {}, -1, 0, 0});
    HubClient client(hub.server.url());
    const auto outcome = download(client, {QStringLiteral("*.gguf")}, dest.path());
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(hub.server.requestCount("/blobs/abc"), 1);
}

TEST_F(HubClientTest, UsesFilesAlreadyPresent)
{
    const QByteArray model = payload(1024, 4);
    const QByteArray projector = payload(512, 6);
    hub.publish({{QStringLiteral("m-Q4_K_M.gguf"), model}, {QStringLiteral("mmproj-F16.gguf"), projector}});
    HubClient client(hub.server.url());

    // A whole file of the listed size is kept; the missing one is fetched.
    QFile existing(dest.filePath(QStringLiteral("m-Q4_K_M.gguf")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(model);
    existing.close();
    auto outcome =
        download(client, {QStringLiteral("*Q4_K_M.gguf"), QStringLiteral("mmproj-*")}, dest.path());
    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(hub.server.requestCount(fileTarget(QStringLiteral("m-Q4_K_M.gguf"))), 0);
    EXPECT_EQ(hub.server.requestCount(fileTarget(QStringLiteral("mmproj-F16.gguf"))), 1);

    // Every pattern satisfied on disk: the hub is not asked at all (works offline).
    const int before = hub.server.totalRequests();
    HubClient offline(QUrl(QStringLiteral("http://127.0.0.1:9")));
    outcome = download(offline, {QStringLiteral("*Q4_K_M.gguf"), QStringLiteral("mmproj-*")}, dest.path());
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.paths.size(), 2);
    EXPECT_EQ(outcome.progress, QList<double>{1.0});
    EXPECT_EQ(hub.server.totalRequests(), before);

    // A leftover partial file does not count as present.
    QTemporaryDir other;
    QFile stale(other.filePath(QStringLiteral("m-Q4_K_M.gguf.part")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("junk");
    stale.close();
    outcome = download(client, {QStringLiteral("*Q4_K_M.gguf")}, other.path());
    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_EQ(filesIn(other.path()), QStringList{QStringLiteral("m-Q4_K_M.gguf")});
}

TEST_F(HubClientTest, StopAbortsTheTransferAndLeavesNoWholeFile)
{
    const QByteArray model = payload(64 * 1024, 8);
    hub.publish({{QStringLiteral("m-Q4_K_M.gguf"), model}});
    // A part of the body, then nothing: only the stop can end this transfer (the stall limit
    // is a minute).
    LocalHttpServer::Route route{200, model};
    route.stallAfterBytes = 4096;
    hub.server.setRoute(fileTarget(QStringLiteral("m-Q4_K_M.gguf")), route);
    HubClient client(hub.server.url());
    std::stop_source stop;
    DownloadOutcome outcome;
    try {
        outcome.paths = corvinta::test::waitForTask(client.download(
            kRepo, QStringLiteral("main"), {QStringLiteral("*.gguf")}, dest.path(),
            [&](double fraction) {
                if (fraction > 0.0)
                    stop.request_stop();
            },
            stop.get_token()));
    } catch (const HubError& error) {
        outcome.error = error.message();
    }
    EXPECT_TRUE(outcome.error.contains(u"cancelled")) << outcome.error.toStdString();
    EXPECT_TRUE(wholeFilesIn(dest.path()).isEmpty());
}

// Transfers that misbehave: each ends in a whole verified file, resumed where it stopped, or in
// a clear error with no file counted as present.
struct TransferCase
{
    const char* name;
    int dropAtPercent1;        // -1: no drop
    int dropAtPercent2;        // -1: no second drop
    bool slow;                 // the body in small chunks
    bool wrongHash;            // the listing's SHA-256 is wrong
    bool shortBody;            // the server sends less than it declares
    const char* errorFragment; // nullptr: succeeds
};

class HubTransferTest : public HubClientTest, public ::testing::WithParamInterface<TransferCase>
{
};

TEST_P(HubTransferTest, EndsWholeOrInAClearError)
{
    const TransferCase& c = GetParam();
    const QByteArray model = payload(100'000, 11);
    const QString name = QStringLiteral("m-Q4_K_M.gguf");
    hub.publish({{name, model, true, c.wrongHash ? QString(64, u'b') : QString(), -1}});
    QList<LocalHttpServer::Route> routes;
    const int chunk = c.slow ? 4096 : 0;
    for (int percent : {c.dropAtPercent1, c.dropAtPercent2}) {
        if (percent >= 0)
            routes << LocalHttpServer::Route{
                200, model, {}, -1, chunk, c.slow ? 5 : 0, model.size() * percent / 100, true};
    }
    if (c.shortBody)
        routes << LocalHttpServer::Route{200, model.left(30'000), {}, model.size(), 0, 0, -1, true};
    else
        routes << LocalHttpServer::Route{200, model, {}, -1, chunk, c.slow ? 5 : 0, -1, true};
    hub.server.setRoutes(fileTarget(name), routes);

    HubClient client(hub.server.url());
    const auto outcome = download(client, {QStringLiteral("*.gguf")}, dest.path());
    if (!c.errorFragment) {
        ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
        QFile file(dest.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), model);
        EXPECT_EQ(filesIn(dest.path()), QStringList{name});
        for (qsizetype i = 1; i < outcome.progress.size(); ++i)
            EXPECT_LE(outcome.progress[i - 1], outcome.progress[i]);
        EXPECT_DOUBLE_EQ(outcome.progress.last(), 1.0);
    } else {
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.errorFragment)))
            << outcome.error.toStdString();
        EXPECT_FALSE(QFile::exists(dest.filePath(name)));
        EXPECT_FALSE(corvinta::ModelPaths::isTemporaryName(name));
    }
    // Each resumed request asks for the rest, from where the previous one stopped (the network
    // layer may send one request twice on its own; that is no resume).
    QList<QByteArray> ranges;
    for (const auto& request : hub.server.requests(fileTarget(name))) {
        const QByteArray range = request.headers.value("range");
        if (ranges.isEmpty() || ranges.last() != range)
            ranges << range;
    }
    QList<QByteArray> expected{QByteArray()};
    for (int percent : {c.dropAtPercent1, c.dropAtPercent2}) {
        if (percent >= 0)
            expected << "bytes=" + QByteArray::number(model.size() * percent / 100) + '-';
    }
    if (c.shortBody)
        expected << "bytes=30000-";
    EXPECT_EQ(ranges, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HubTransferTest,
    ::testing::Values(TransferCase{"Whole", -1, -1, false, false, false, nullptr},
                      TransferCase{"Slow", -1, -1, true, false, false, nullptr},
                      TransferCase{"DropsAt40And90", 40, 90, false, false, false, nullptr},
                      TransferCase{"SlowDropsAt40And90", 40, 90, true, false, false, nullptr},
                      TransferCase{"WrongHash", -1, -1, false, true, false, "SHA-256"},
                      TransferCase{"ShortBodyLongLength", -1, -1, false, false, true, "incomplete"}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer that stops sending fails after the stall limit and keeps what arrived; the next
// download resumes it.
TEST_F(HubClientTest, StalledTransferFailsAndTheNextOneResumes)
{
    const QByteArray model = payload(50'000, 13);
    const QString name = QStringLiteral("m-Q4_K_M.gguf");
    hub.publish({{name, model}});
    // 10,000 bytes at once, then nothing for a long time.
    hub.server.setRoutes(fileTarget(name),
                         {LocalHttpServer::Route{200, model, {}, -1, 0, 0, -1, true, 10'000},
                          LocalHttpServer::Route{200, model, {}, -1, 0, 0, -1, true}});
    // The limit bounds the file listing too: short enough to keep the test quick, long enough
    // for a listing on a loaded machine.
    corvinta::FetchTimings quick;
    quick.stallLimit = std::chrono::seconds(2);
    HubClient client(hub.server.url(), quick);
    auto outcome = download(client, {QStringLiteral("*.gguf")}, dest.path());
    EXPECT_TRUE(outcome.error.contains(u"stalled")) << outcome.error.toStdString();
    EXPECT_FALSE(QFile::exists(dest.filePath(name)));
    EXPECT_FALSE(corvinta::ModelPaths::isDownloaded(QStringLiteral("Qwen/none"))); // a part never counts
    const qint64 kept = QFileInfo(dest.filePath(name + QStringLiteral(".part"))).size();
    EXPECT_EQ(kept, 10'000);

    outcome = download(client, {QStringLiteral("*.gguf")}, dest.path());
    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    const auto requests = hub.server.requests(fileTarget(name));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].headers.value("range"), "bytes=10000-");
    QFile file(dest.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
}

// Two downloads of one file at once (two services fetching the same model) share one transfer
// and end with one whole file.
TEST_F(HubClientTest, ConcurrentDownloadsOfOneFileShareOneTransfer)
{
    const QByteArray model = payload(80'000, 17);
    const QString name = QStringLiteral("m-Q4_K_M.gguf");
    hub.publish({{name, model}});
    hub.server.setRoute(fileTarget(name), LocalHttpServer::Route{200, model, {}, -1, 4096, 5, -1, true});
    HubClient first(hub.server.url());
    HubClient second(hub.server.url());
    QList<double> firstProgress;
    QList<double> secondProgress;
    auto a = first.download(kRepo, QStringLiteral("main"), {QStringLiteral("*.gguf")}, dest.path(),
                            [&](double f) { firstProgress << f; });
    auto b = second.download(kRepo, QStringLiteral("main"), {QStringLiteral("*.gguf")}, dest.path(),
                             [&](double f) { secondProgress << f; });
    const QStringList pathsA = corvinta::test::waitForTask(std::move(a));
    const QStringList pathsB = corvinta::test::waitForTask(std::move(b));
    EXPECT_EQ(pathsA, pathsB);
    EXPECT_EQ(hub.server.requestCount(fileTarget(name)), 1);
    QFile file(dest.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
    EXPECT_EQ(filesIn(dest.path()), QStringList{name});
    ASSERT_FALSE(secondProgress.isEmpty());
    EXPECT_DOUBLE_EQ(secondProgress.last(), 1.0);
}

// A full disk is reported as the write error it is, not as a cancelled transfer.
TEST_F(HubClientTest, FullDiskNamesTheWriteError)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const QByteArray model = payload(20'000, 19);
    const QString name = QStringLiteral("m-Q4_K_M.gguf");
    hub.publish({{name, model}});
    // The part file is the device that is always full.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dest.filePath(name + QStringLiteral(".part"))));
    HubClient client(hub.server.url());
    const auto outcome = download(client, {QStringLiteral("*.gguf")}, dest.path());
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Could not write "))) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.error.contains(u"No space left on device")) << outcome.error.toStdString();
    EXPECT_FALSE(QFile::exists(dest.filePath(name)));
}

// Downloads into `dest` with the client and drops the client the moment the download ends, as
// an owner whose last task it was does: inside the end of the transfer that resumed it.
QCoro::Task<QString> downloadThenDropTheClient(std::unique_ptr<HubClient> client, QString dest,
                                               std::function<void(double)> progress, std::stop_token stop)
{
    QString error;
    QCoro::Task<QStringList> downloading =
        client->download(kRepo, QStringLiteral("main"), {QStringLiteral("*.gguf")}, dest, progress, stop);
    try {
        co_await downloading;
    } catch (const HubError& e) {
        error = e.message();
    }
    client.reset();
    co_return error;
}

// A stop ends the last transfer of a client (the listing, or a file on its way) by an abort
// queued to the transfer; the abort ends the transfer and the awaiting coroutine resumes inside
// it. An owner that drops the client there must not pull the transfer from under the abort that
// is still ending it. The program runs with freed memory overwritten (see CMakeLists.txt), so a
// transfer used after it was freed fails at once.
struct DroppedClientCase
{
    const char* name;
    bool whileListing; // else while a file is on its way
};

class HubDroppedClientTest : public HubClientTest, public ::testing::WithParamInterface<DroppedClientCase>
{
};

TEST_P(HubDroppedClientTest, DroppingTheClientAsAStopEndsItsTransferIsSafe)
{
    const DroppedClientCase& c = GetParam();
    const QString name = QStringLiteral("m-Q4_K_M.gguf");
    const QByteArray model = payload(64 * 1024, 11);
    hub.publish({{name, model}});
    LocalHttpServer::Route route;
    if (c.whileListing) {
        route.silent = true;
        hub.server.setRoute(kListingTarget, route);
    } else {
        route.body = model;
        route.stallAfterBytes = 4096;
        hub.server.setRoute(fileTarget(name), route);
    }
    std::stop_source stop;
    const auto progress = [&stop](double fraction) {
        if (fraction > 0.0)
            stop.request_stop();
    };
    QCoro::Task<QString> running = downloadThenDropTheClient(std::make_unique<HubClient>(hub.server.url()),
                                                             dest.path(), progress, stop.get_token());
    if (c.whileListing) {
        ASSERT_TRUE(corvinta::test::waitUntil([&] { return hub.server.requestCount(kListingTarget) == 1; }));
        stop.request_stop();
    }
    const QString error = corvinta::test::waitForTask(std::move(running));
    EXPECT_TRUE(error.contains(u"cancelled")) << error.toStdString();
    EXPECT_TRUE(wholeFilesIn(dest.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stops, HubDroppedClientTest,
                         ::testing::Values(DroppedClientCase{"WhileListing", true},
                                           DroppedClientCase{"WhileTransferring", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PatternCase
{
    const char* path;
    const char* pattern;
    bool matches;
};
class HubPatternTest : public ::testing::TestWithParam<PatternCase>
{
};
TEST_P(HubPatternTest, MatchesShellWildcards)
{
    const auto& c = GetParam();
    EXPECT_EQ(HubClient::matchesPattern(QString::fromUtf8(c.path), QString::fromUtf8(c.pattern)), c.matches)
        << c.path << " ~ " << c.pattern;
}
INSTANTIATE_TEST_SUITE_P(Cases, HubPatternTest,
                         ::testing::Values(PatternCase{"Qwen3-4B-Q4_K_M.gguf", "*Q4_K_M.gguf", true},
                                           PatternCase{"Qwen3-4B-Q4_K_M.gguf.sig", "*Q4_K_M.gguf", false},
                                           PatternCase{"Qwen3-4B-Q8_0.gguf", "*Q4_K_M.gguf", false},
                                           PatternCase{"sub/x-Q4_K_M.gguf", "*Q4_K_M.gguf", true},
                                           PatternCase{"mmproj-F16.gguf", "mmproj-*", true},
                                           PatternCase{"ggml-small-q5_1.bin", "ggml-small-q5_1.bin", true},
                                           PatternCase{"ggml-smallxq5_1.bin", "ggml-small.q5_1.bin", false},
                                           PatternCase{"a1.bin", "a?.bin", true},
                                           PatternCase{"a1.bin", "a[0-9].bin", true},
                                           PatternCase{"ab.bin", "a[!b].bin", false},
                                           PatternCase{"(x)+.bin", "(x)+.bin", true}));

} // namespace
