#pragma once
// Fetches one model archive (a zip file) from the model archive store, reporting progress
// with bytes and speed, unpacks it with the system unzip tool and deletes the archive.
//
//   PresignedDownloadService archives;
//   co_await archives.download(url, ModelPaths::modelDir(id), [](DownloadProgress p) { … });
//
// One plain GET, no credential. The archive streams to a temporary file and is never held in
// memory. It is unpacked into a fresh folder beside the destination and its entries are moved
// into the destination only once unzip succeeded, so a destination never holds half an
// archive. unzip runs as a program with an argument list (no shell); entries that would land
// outside the folder are refused by it.
//
// Failures throw ArchiveDownloadError with a user-facing sentence. The temporary archive is
// deleted whatever happens. Call from a thread with an event loop (normally the main thread);
// progress is reported on that thread.
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

struct DownloadProgress {
    double fraction = 0;        // written / expected; 0 when the total is unknown; not clamped
    qint64 bytesDownloaded = 0; // written so far
    qint64 totalBytes = 0;      // expected total; 0 when unknown
    double bytesPerSecond = 0;  // over the last 2 s; 0 when it cannot be measured
};

class ArchiveDownloadError : public std::runtime_error {
public:
    explicit ArchiveDownloadError(const QString& description)
        : std::runtime_error(description.toStdString()) {}
    QString description() const { return QString::fromStdString(what()); }

    // "Download failed (HTTP 404)."
    static ArchiveDownloadError httpError(int status);
    // "Zip extraction failed (exit 9)."
    static ArchiveDownloadError extractionFailed(int exitStatus);
};

// The sampling and throttling of progress reports: a sliding 2 s window for the speed and at
// most one report every 0.1 s, except the completion report, which always comes.
class DownloadProgressTracker {
public:
    static constexpr double kSpeedWindowSeconds = 2.0;
    static constexpr double kMinReportIntervalSeconds = 0.1;

    // One data-written callback at `nowSeconds` (any monotonic clock) with `written` bytes so
    // far of `expected` (negative when unknown); the report to deliver, if any.
    std::optional<DownloadProgress> onDataWritten(double nowSeconds, qint64 written, qint64 expected);

private:
    struct Sample {
        double time;
        qint64 bytes;
    };
    std::deque<Sample> m_samples;
    std::optional<double> m_lastReportTime;
};

class PresignedDownloadService {
public:
    using ProgressHandler = std::function<void(const DownloadProgress&)>;

    // unzipProgram: the system unzip tool.
    explicit PresignedDownloadService(QString unzipProgram = QStringLiteral("/usr/bin/unzip"));

    QCoro::Task<> download(QUrl from, QString extractTo, ProgressHandler progressHandler);

private:
    QCoro::Task<> downloadFile(QUrl from, QString to, ProgressHandler progress);
    QCoro::Task<> extractZip(QString archive, QString destination);

    QString m_unzipProgram;
};
