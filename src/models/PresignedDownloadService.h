#pragma once
// Fetches one model archive (a zip file) from the model archive store, reporting progress
// with bytes and speed, checks it, unpacks it with the system unzip tool and deletes it.
//
//   PresignedDownloadService archives;
//   co_await archives.download(url, {sizeBytes, sha256}, ModelPaths::modelDir(id), [](DownloadProgress p) { …
//   });
//
// Only https is accepted, and only an archive whose size and SHA-256 are known beforehand (they
// come with the archive store's setting). The archive streams through FileFetcher into
// ".corvinta-archive-<name>" beside the destination folder (never into a tmpfs /tmp): a transfer
// that makes progress has no time limit, a stalled or dropped one keeps its ".part" file for the
// next call to resume, and one archive is fetched once even when two calls ask for it.
//
// Before anything is unpacked the archive's listing is checked: an entry that is a symbolic
// link, that would land outside the folder, or a declared unpacked size above the cap refuses
// the whole archive. unzip runs as a program with an argument list (no shell) and with a file
// size limit of the cap, into a fresh ".corvinta-unpack-…" folder beside the destination; the
// unpacked tree is checked again and then merged into the destination: files of the same name
// are replaced, other files in the destination stay. Unpack folders and whole archives that a
// crash left behind are removed by removeLeftovers() at the next start.
//
// Failures throw ArchiveDownloadError with a user-facing sentence (a full disk names the write
// error). Call from a thread with an event loop (normally the main thread); progress is
// reported on that thread.
#include "FileFetcher.h"

#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

namespace corvinta {

struct DownloadProgress
{
    double fraction = 0;        // written / expected; 0 when the total is unknown; not clamped
    qint64 bytesDownloaded = 0; // written so far
    qint64 totalBytes = 0;      // expected total; 0 when unknown
    double bytesPerSecond = 0;  // over the last 2 s; 0 when it cannot be measured
};

class ArchiveDownloadError : public std::runtime_error
{
public:
    explicit ArchiveDownloadError(const QString& description) : std::runtime_error(description.toStdString())
    {
    }
    QString description() const { return QString::fromStdString(what()); }

    // "Download failed (HTTP 404)."
    static ArchiveDownloadError httpError(int status);
    // "Zip extraction failed (exit 9)."
    static ArchiveDownloadError extractionFailed(int exitStatus);
};

// The sampling and throttling of progress reports: a sliding 2 s window for the speed and at
// most one report every 0.1 s, except the completion report, which always comes.
class DownloadProgressTracker
{
public:
    static constexpr double kSpeedWindowSeconds = 2.0;
    static constexpr double kMinReportIntervalSeconds = 0.1;

    // One data-written callback at `nowSeconds` (any monotonic clock) with `written` bytes so
    // far of `expected` (negative when unknown); the report to deliver, if any.
    std::optional<DownloadProgress> onDataWritten(double nowSeconds, qint64 written, qint64 expected);

private:
    struct Sample
    {
        double time;
        qint64 bytes;
    };
    std::deque<Sample> m_samples;
    std::optional<double> m_lastReportTime;
};

// What the archive store's setting says of one archive.
struct ArchiveCheck
{
    qint64 sizeBytes = -1; // -1: unknown, and then the archive is not fetched
    QString sha256;        // lower-case hex
};

// One entry of a zip archive's central directory.
struct ZipEntry
{
    QString name;
    qint64 unpackedBytes = 0; // as declared
    bool isSymbolicLink = false;
};

class PresignedDownloadService
{
public:
    using ProgressHandler = std::function<void(const DownloadProgress&)>;

    struct Options
    {
        QString unzipProgram = QStringLiteral("/usr/bin/unzip");
        qint64 maxUnpackedBytes = qint64(8) * 1024 * 1024 * 1024; // the unpacked archive's cap
        corvinta::FetchTimings timings;
        QList<QSslCertificate> trustedCertificates; // beside the system's
    };

    PresignedDownloadService();
    explicit PresignedDownloadService(Options options);

    QCoro::Task<> download(QUrl from, ArchiveCheck check, QString extractTo, ProgressHandler progressHandler);

    // Removes what an interrupted call left below the models folder: unpack folders and whole
    // archives (a ".part" archive stays, to be resumed).
    static void removeLeftovers(const QString& modelsRoot);

    // The central directory of a zip file (zip64 included); none when it is not a zip file.
    static std::optional<QList<ZipEntry>> listZip(const QString& path);
    // An entry name that stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString& name);

private:
    QCoro::Task<> fetchArchive(QUrl from, ArchiveCheck check, QString archive, ProgressHandler progress);
    void checkListing(const QString& archive) const;
    QCoro::Task<> extractZip(QString archive, QString destination);

    Options m_options;
};

} // namespace corvinta
