#pragma once
// One checked file download, shared by the model-hub client and the model archive store.
//
//   FileFetcher fetcher(&network);
//   co_await fetcher.fetch({url, dest, sizeBytes, sha256}, [](qint64 got, qint64 total) { … }, stop);
//
// The bytes go to "<dest>.part"; only a file that arrived whole (the expected size, the
// expected SHA-256) is renamed to dest. A transfer is not bounded in time while it makes
// progress: an attempt fails only when no byte arrives for `stallLimit`. A dropped connection
// is resumed at once with an HTTP Range request from the end of the ".part" file, as long as
// the dropped attempt brought bytes (at most `maxResumes` times in one call); a failed call
// keeps the ".part" file, so the next call resumes it. A ".part" file that turns out wrong
// (too long, or the whole file does not match its SHA-256) is deleted.
//
// One download per destination in the whole process: a second fetch of a destination that is
// being fetched joins the first, receives its progress and its outcome, and makes no request of
// its own. A joiner whose own stop is requested leaves without disturbing the first; a joiner
// whose first was cancelled by its own caller starts again.
//
// Threads: call from the thread that owns the QNetworkAccessManager (it needs an event loop);
// all fetches of one destination must come from that one thread (in the application, the main
// thread). Progress callbacks run on that thread. The manager must outlive the tasks.
// Hashing the finished file runs on the global thread pool.
#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>

class QNetworkAccessManager;

namespace corvinta {

class FetchError : public std::runtime_error
{
public:
    enum class Kind { Failed, Http, Cancelled, Checksum };
    FetchError(Kind kind, const QString& message, int httpStatus = 0);
    Kind kind() const { return m_kind; }
    int httpStatus() const { return m_httpStatus; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
    int m_httpStatus;
};

struct FetchTarget
{
    QUrl url;
    QString destination;   // the final file
    qint64 sizeBytes = -1; // -1: unknown
    QString sha256;        // lower-case hex; empty: not checked
};

struct FetchTimings
{
    std::chrono::milliseconds stallLimit{std::chrono::seconds(60)}; // no byte for this long fails
    int maxResumes = 20;                                            // resumed drops in one call
};

class FileFetcher
{
public:
    // received: bytes of the file on disk so far (resumed bytes included); total: the expected
    // size, -1 when unknown.
    using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

    // trustedCertificates: certificate authorities trusted beside the system's.
    explicit FileFetcher(QNetworkAccessManager* network, FetchTimings timings = {},
                         QList<QSslCertificate> trustedCertificates = {});

    // Throws FetchError (Http with the reply's status; Cancelled when the stop was requested).
    QCoro::Task<void> fetch(FetchTarget target, ProgressCallback progress = {}, std::stop_token stop = {});

    static QString partPath(const QString& destination);

private:
    // What one request brought.
    struct AttemptOutcome
    {
        qint64 bytes = 0; // written to the part file
        QString failure;  // empty: the reply ended without an error
        FetchError::Kind kind = FetchError::Kind::Failed;
        int httpStatus = 0;
        bool final = false;           // not worth resuming (a write error, a stall, no server)
        bool restartFromZero = false; // the part file cannot be resumed
        bool rangeRefused = false;    // 416: nothing past the part file
    };
    // `flight` is the download's shared state (private to the implementation).
    QCoro::Task<void> fetchOwned(FetchTarget target, std::shared_ptr<void> flight, std::stop_token stop);
    QCoro::Task<void> transferAndVerify(FetchTarget target, std::shared_ptr<void> flight,
                                        std::stop_token stop);
    QCoro::Task<AttemptOutcome> runAttempt(FetchTarget target, qint64 offset, std::shared_ptr<void> flight,
                                           std::stop_token stop);

    QNetworkAccessManager* m_network;
    FetchTimings m_timings;
    QList<QSslCertificate> m_trusted;
};

} // namespace corvinta
