#pragma once
// Client of the model hub's HTTP API: lists a repository's files at a revision and downloads
// the files that match name patterns into a local folder.
//
//   HubClient hub;   // the public hub; tests pass a server on 127.0.0.1
//   QStringList files = co_await hub.download(u"Qwen/Qwen3-4B-GGUF"_qs, u"main"_qs,
//       {u"*Q4_K_M.gguf"_qs}, ModelPaths::modelDir(id), [](double f) { … });
//
// Files are fetched through FileFetcher: written to "<name>.part" and renamed to their name only
// when they arrived whole (the byte count of the listing and, for files kept in large-file
// storage, the SHA-256 the hub lists), so a destination folder only ever holds whole, checked
// files. A transfer that makes progress has no time limit; one that stalls fails and keeps its
// ".part" file, which the next download resumes. Two downloads of one file share one transfer.
// No access token is sent.
//
// Failures throw HubError (a sentence for logs and the model screen). Cancellation: a stop
// requested on the token aborts the transfer in flight; the call then throws HubError.
//
// Threads: one client belongs to the thread that created it (it owns a QNetworkAccessManager)
// and must be used and destroyed there; that thread needs a running event loop. The client
// must outlive the tasks it returns. Progress callbacks run on that thread.
//
// Ownership: a task's caller resumes inside the end of the task's last transfer (the reply's
// finished signal, or the abort that a stop queued to it), and may drop the client right there.
// So the client hands its network manager, with every reply it still holds, to the event loop
// (deleteLater) instead of deleting it at once: a reply is never freed under its own signal.
#include "FileFetcher.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>

class QNetworkAccessManager;
class QObject;

namespace corvinta {

class HubError : public std::runtime_error
{
public:
    explicit HubError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// One file of a repository listing.
struct HubFile
{
    QString path;     // relative to the repository root, '/'-separated
    qint64 size = -1; // bytes; -1 when the listing gives none
    QString sha256;   // lower-case hex of the large-file-storage object; empty for plain files
};

class HubClient
{
public:
    // Fraction completed, 0 to 1, of all bytes of the matching files.
    using ProgressCallback = std::function<void(double fraction)>;
    // The largest repository listing read (16 MB); a larger answer fails the listing.
    static constexpr qint64 kMaxListingBytes = 16 * 1024 * 1024;

    static QUrl defaultHost();

    // timings: the stall limit of every request (the listing's too) and the resumes of a file.
    explicit HubClient(QUrl host = defaultHost(), FetchTimings timings = {});
    ~HubClient();
    HubClient(const HubClient&) = delete;
    HubClient& operator=(const HubClient&) = delete;

    QUrl host() const { return m_host; }

    // The files of repo ("owner/name") at revision (a branch, tag or commit).
    QCoro::Task<QList<HubFile>> listFiles(QString repo, QString revision, std::stop_token stop = {});

    // Makes sure that every pattern has its files in destDir and returns their local paths
    // (absolute, in listing order). When each pattern already matches a file in destDir the hub
    // is not asked at all (offline use); otherwise every listed file matching a pattern that is
    // not yet present with its listed size is downloaded. A pattern that matches no listed file
    // fails the call. Patterns are shell wildcards ('*', '?', '[…]') over the whole file path,
    // '*' also crossing '/'.
    //
    // With PresentFiles::Check (for a present file that failed to load) the hub is always asked,
    // and a present file is kept only when the listing confirms it: same size and, the listing
    // giving one, the same SHA-256. Any other present file (a different size or digest, or one the
    // listing cannot confirm) is fetched again; the file stays in place until its replacement has
    // arrived whole. Offline, the listing fails and so does the call (HubError): the file stays.
    enum class PresentFiles { Trust, Check };
    QCoro::Task<QStringList> download(QString repo, QString revision, QStringList patterns, QString destDir,
                                      ProgressCallback progress = {}, std::stop_token stop = {},
                                      PresentFiles presentFiles = PresentFiles::Trust);

    static bool matchesPattern(const QString& path, const QString& pattern);

private:
    QUrl apiUrl(const QString& repo, const QString& revision) const;
    QUrl fileUrl(const QString& repo, const QString& revision, const QString& path) const;

    QUrl m_host;
    FetchTimings m_timings;
    struct LaterDeleter
    {
        void operator()(QObject* object) const;
    };
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> m_network;
};

} // namespace corvinta
