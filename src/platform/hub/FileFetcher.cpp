/*
 * Downloads files over HTTP into a part file beside the destination, checks size and SHA-256, then
 * renames the part into place. fetch() lets one caller per absolute path own the transfer, and
 * later callers join its Flight through a process-wide registry. The owner goes down through
 * fetchOwned(), which may repeat a resumed file that fails its checksum, transferAndVerify(),
 * which loops over attempts, and runAttempt(), which makes one request. When the owner ends, the
 * flight leaves the registry first, then gets its result, and then the joiners are woken; they
 * rely on that order.
 */
#include "FileFetcher.h"

#include "Log.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvinta {

namespace {

const QString kPartSuffix = QStringLiteral(".part");

// One suspended joiner. It is woken by a queued call on its own thread, once: either when the
// fetch it joined ends or when its own stop is requested, whichever comes first.
struct LaterDeleter
{
    // The last reference may go inside a call delivered to the context itself.
    void operator()(QObject* object) const { object->deleteLater(); }
};
// Shared by the flight, the joiner's awaiter and the queued wake calls, so it lives until the last
// of them is done. resumed needs no lock, because it is read and written only in calls delivered
// to context's thread.
struct Waiter
{
    std::coroutine_handle<> handle;
    bool resumed = false;
    std::unique_ptr<QObject, LaterDeleter> context; // lives on the joiner's thread
};

// May be called more than once and from another thread. Resuming goes through the event loop, so a
// joiner does not run inside the loop that wakes the others or inside request_stop(). resumed is
// set before resume(), because a late second call must not resume a coroutine that has moved on.
void wake(const std::shared_ptr<Waiter>& waiter)
{
    QMetaObject::invokeMethod(
        waiter->context.get(),
        [waiter] {
            if (waiter->resumed)
                return;
            waiter->resumed = true;
            waiter->handle.resume();
        },
        Qt::QueuedConnection);
}

// A download in progress, with everyone who waits for it.
struct Flight
{
    std::map<quint64, FileFetcher::ProgressCallback> listeners;
    quint64 nextListener = 0;
    bool done = false;
    std::exception_ptr error;
    std::vector<std::shared_ptr<Waiter>> waiters;
    qint64 lastReceived = -1;
    qint64 lastTotal = -1;

    // The replay comes before the move into the map, which empties callback. A null callback still
    // uses up an id, and erasing that id later does nothing.
    quint64 listen(FileFetcher::ProgressCallback callback)
    {
        const quint64 id = nextListener++;
        if (callback) {
            if (lastReceived >= 0)
                callback(lastReceived, lastTotal);
            listeners.emplace(id, std::move(callback));
        }
        return id;
    }
    void report(qint64 received, qint64 total)
    {
        lastReceived = received;
        lastTotal = total;
        // A listener may leave while we call the others: iterate over a copy.
        const auto current = listeners;
        for (const auto& [id, callback] : current)
            callback(received, total);
    }
};

// Guards the registry map and is held for one lookup or edit at a time, not across a co_await,
// which would block other fetches for a whole download.
QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}
std::map<QString, std::shared_ptr<Flight>>& registry()
{
    static std::map<QString, std::shared_ptr<Flight>> flights;
    return flights;
}

struct JoinAwaiter
{
    std::shared_ptr<Flight> flight;
    std::stop_token stop;
    std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
    std::shared_ptr<std::stop_callback<std::function<void()>>> onStop{};

    bool await_ready() const noexcept { return flight->done || stop.stop_requested(); }
    // The stop callback is created last because its constructor calls wake() at once when the stop
    // has already been requested, and wake() needs handle and context to be set. The new QObject
    // belongs to the thread that suspends, which is where the joiner resumes.
    void await_suspend(std::coroutine_handle<> handle)
    {
        waiter->handle = handle;
        waiter->context.reset(new QObject);
        flight->waiters.push_back(waiter);
        onStop = std::make_shared<std::stop_callback<std::function<void()>>>(
            stop, std::function<void()>([w = waiter] { wake(w); }));
    }
    void await_resume() const noexcept {}
};

// Disconnecting comes first: abort() emits signals, and the slots in runAttempt() refer to locals
// that may be gone when its frame is torn down.
struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const
    {
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QString displayName(const FetchTarget& target)
{
    return QFileInfo(target.destination).fileName();
}

// The SHA-256 of a file in lower-case hex; empty when it cannot be read.
QString sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

FetchError::FetchError(Kind kind, const QString& message, int httpStatus)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_httpStatus(httpStatus)
{
}

FileFetcher::FileFetcher(QNetworkAccessManager* network, FetchTimings timings,
                         QList<QSslCertificate> trustedCertificates)
    : m_network(network), m_timings(timings), m_trusted(std::move(trustedCertificates))
{
}

// The part file sits in the destination's folder, so the last rename stays within one folder and
// moves no data.
QString FileFetcher::partPath(const QString& destination)
{
    return destination + kPartSuffix;
}

// The token of the caller that started the transfer is the one that aborts it; a joiner's token
// only detaches that joiner. The loop exists for joiners whose flight was cancelled by its owner:
// they go round again, join a newer flight or become the owner, and continue from the part file
// that a cancellation leaves behind.
QCoro::Task<void> FileFetcher::fetch(FetchTarget target, ProgressCallback progress, std::stop_token stop)
{
    const QString key = QFileInfo(target.destination).absoluteFilePath();
    for (;;) {
        if (stop.stop_requested())
            throw FetchError(FetchError::Kind::Cancelled,
                             QStringLiteral("Download of %1 cancelled").arg(displayName(target)));
        std::shared_ptr<Flight> running;
        {
            QMutexLocker lock(&registryMutex());
            const auto it = registry().find(key);
            if (it != registry().end())
                running = it->second;
        }
        if (running) {
            const quint64 id = running->listen(progress);
            // Named before it is awaited (CONTRIBUTING.md, "Coroutines").
            JoinAwaiter join{running, stop};
            co_await join;
            running->listeners.erase(id);
            // Woken while the flight is still going, so the cause was this caller's own stop. If
            // both happened, the flight's result counts.
            if (!running->done)
                throw FetchError(FetchError::Kind::Cancelled,
                                 QStringLiteral("Download of %1 cancelled").arg(displayName(target)));
            if (!running->error)
                co_return;
            bool othersCancellation = false;
            try {
                std::rethrow_exception(running->error);
            } catch (const FetchError& e) {
                othersCancellation = e.kind() == FetchError::Kind::Cancelled;
            } catch (...) {
            }
            if (othersCancellation && !stop.stop_requested())
                continue; // the first asker gave up, not this one
            std::rethrow_exception(running->error);
        }

        auto flight = std::make_shared<Flight>();
        {
            // No suspension lies between the lookup above and this insertion, so on one thread a
            // second fetch of the same file cannot slip in; a co_await added here would break
            // that.
            QMutexLocker lock(&registryMutex());
            registry()[key] = flight;
        }
        flight->listen(progress);
        std::exception_ptr failure;
        try {
            co_await fetchOwned(target, flight, stop);
        } catch (...) {
            // Kept instead of passed on at once, so that the registry and the joiners are dealt
            // with on failure as on success.
            failure = std::current_exception();
        }
        {
            QMutexLocker lock(&registryMutex());
            const auto it = registry().find(key);
            if (it != registry().end() && it->second == flight)
                registry().erase(it);
        }
        flight->done = true;
        flight->error = failure;
        flight->listeners.clear();
        for (const auto& waiter : flight->waiters)
            wake(waiter);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
}

// Flight has internal linkage, so it travels as shared_ptr<void> and is cast back where its fields
// are used; the pointer also keeps it alive across suspensions.
QCoro::Task<void> FileFetcher::fetchOwned(FetchTarget target, std::shared_ptr<void> flightHandle,
                                          std::stop_token stop)
{
    if (!QDir().mkpath(QFileInfo(target.destination).absolutePath()))
        throw FetchError(FetchError::Kind::Failed,
                         QStringLiteral("Could not create the folder of %1").arg(target.destination));
    // A part file from an earlier call may have been wrong from its first byte: when the
    // resumed file fails its checksum, it is fetched once more from the start.
    const bool resumesEarlierPart = QFileInfo::exists(partPath(target.destination));
    // A flag carries the decision out of the handler, because C++ does not allow co_await inside a
    // catch block. The failed check has removed the part file, so the second run starts at byte 0;
    // if that fails too, the error goes to the caller.
    bool again = false;
    std::exception_ptr failure;
    try {
        co_await transferAndVerify(target, flightHandle, stop);
    } catch (const FetchError& e) {
        if (resumesEarlierPart && e.kind() == FetchError::Kind::Checksum)
            again = true;
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (again) {
        logLine(u"FileFetcher", QStringLiteral("Fetching %1 afresh").arg(displayName(target)));
        co_await transferAndVerify(target, flightHandle, stop);
    }
}

// A negative sizeBytes means the size is unknown. With 1000 bytes expected and 400 on disk, the
// request asks from byte 400; if 300 arrive before the connection drops, resumes becomes 1 and the
// next request asks from byte 700. The destination is not touched until size and checksum have
// passed.
QCoro::Task<void> FileFetcher::transferAndVerify(FetchTarget target, std::shared_ptr<void> flightHandle,
                                                 std::stop_token stop)
{
    auto* flight = static_cast<Flight*>(flightHandle.get());
    const QString name = displayName(target);
    const QString part = partPath(target.destination);

    int resumes = 0;
    for (;;) {
        const QFileInfo partInfo(part);
        qint64 offset = partInfo.exists() ? partInfo.size() : 0;
        if (target.sizeBytes >= 0 && offset > target.sizeBytes) {
            QFile::remove(part);
            offset = 0;
        }
        // exists() matters for an expected size of 0: with no part file the offset is 0 too, but a
        // request is still needed to create the file for the rename.
        if (target.sizeBytes >= 0 && offset == target.sizeBytes && partInfo.exists())
            break; // a whole file from an earlier call: only the checks are left
        if (offset > 0)
            flight->report(offset, target.sizeBytes); // what a resume starts from

        AttemptOutcome outcome = co_await runAttempt(target, offset, flightHandle, stop);
        if (outcome.rangeRefused) {
            // The server holds no byte past what arrived: its file is shorter than expected.
            QFile::remove(part);
            throw FetchError(FetchError::Kind::Failed,
                             QStringLiteral("Download of %1 is incomplete: %2 of %3 bytes")
                                 .arg(name)
                                 .arg(offset)
                                 .arg(target.sizeBytes));
        }
        if (outcome.restartFromZero) {
            QFile::remove(part);
            // Restarts and resumes draw on the same limit, so a server that keeps answering with
            // the wrong range cannot hold the loop forever.
            if (++resumes > m_timings.maxResumes)
                throw FetchError(
                    FetchError::Kind::Failed,
                    QStringLiteral("Download of %1 failed: the server does not resume it").arg(name));
            continue;
        }
        if (outcome.kind != FetchError::Kind::Failed || outcome.final)
            throw FetchError(outcome.kind, outcome.failure, outcome.httpStatus);
        const qint64 onDisk = QFileInfo(part).size();
        const bool shortOfSize = target.sizeBytes >= 0 && onDisk < target.sizeBytes;
        // With an unknown size, a reply that ends without an error is taken as the whole file;
        // with a known size, a clean but early end is treated like a drop.
        if (outcome.failure.isEmpty() && !shortOfSize)
            break;
        // Dropped (or ended early): resume from what arrived, while attempts bring bytes.
        if (outcome.bytes > 0 && ++resumes <= m_timings.maxResumes) {
            logLine(u"FileFetcher", QStringLiteral("Resuming %1 at byte %2").arg(name).arg(onDisk));
            continue;
        }
        // A resumed request that brings nothing ends the call; the part file stays.
        if (!outcome.failure.isEmpty() && (offset == 0 || target.sizeBytes < 0))
            throw FetchError(FetchError::Kind::Failed,
                             QStringLiteral("Download of %1 failed: %2").arg(name, outcome.failure));
        throw FetchError(FetchError::Kind::Failed,
                         QStringLiteral("Download of %1 is incomplete: %2 of %3 bytes")
                             .arg(name)
                             .arg(onDisk)
                             .arg(target.sizeBytes));
    }

    // Both ways out of the loop rule out a short file, so what is left to catch is one that is too
    // long. It is removed because appending could not mend it.
    const qint64 onDisk = QFileInfo(part).size();
    if (target.sizeBytes >= 0 && onDisk != target.sizeBytes) {
        if (onDisk > target.sizeBytes)
            QFile::remove(part);
        throw FetchError(FetchError::Kind::Failed,
                         QStringLiteral("Download of %1 is incomplete: %2 of %3 bytes")
                             .arg(name)
                             .arg(onDisk)
                             .arg(target.sizeBytes));
    }
    if (!target.sha256.isEmpty()) {
        // Hashing runs on the thread pool, so the fetching thread's event loop keeps going while a
        // large file is read.
        QFuture<QString> hashing = QtConcurrent::run(sha256Of, part);
        const QString actual = co_await hashing;
        if (actual != target.sha256.toLower()) {
            QFile::remove(part);
            throw FetchError(FetchError::Kind::Checksum,
                             QStringLiteral("Download of %1 does not match its SHA-256 checksum").arg(name));
        }
    }
    // QFile::rename() does not overwrite, so an earlier file has to go first; by now the new one
    // has passed its checks.
    QFile::remove(target.destination);
    if (!QFile::rename(part, target.destination))
        throw FetchError(FetchError::Kind::Failed,
                         QStringLiteral("Could not move %1 into place").arg(target.destination));
    // Gives listeners a final count even when the part file was already whole and no request was
    // made.
    flight->report(onDisk, target.sizeBytes);
}

// Makes one request and reports how it ended in the outcome instead of throwing, so that the
// caller can choose between resuming and giving up. The lambdas share the locals by reference;
// these live in the coroutine frame and stay valid across the co_await. offset is this call's own
// copy and drops to 0 when the server sends the whole file.
QCoro::Task<FileFetcher::AttemptOutcome> FileFetcher::runAttempt(FetchTarget target, qint64 offset,
                                                                 std::shared_ptr<void> flightHandle,
                                                                 std::stop_token stop)
{
    auto* flight = static_cast<Flight*>(flightHandle.get());
    AttemptOutcome outcome;
    const QString part = partPath(target.destination);
    // Opened once the reply is known to carry the file, so a refused request leaves no part file.
    QFile file(part);

    QNetworkRequest request(target.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvinta"));
    // Compressed transfer would make byte offsets meaningless for a resume.
    request.setRawHeader("Accept-Encoding", "identity");
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    if (!m_trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_trusted);
        request.setSslConfiguration(tls);
    }

    ReplyPtr reply(m_network->get(request));
    QNetworkReply* raw = reply.get();
    bool accepted = false; // the reply's status allows its body into the part file
    bool stalled = false;
    QString writeError;
    qint64 written = 0;

    // Limits silence, not the whole transfer, because drain() starts it over with each delivery.
    // stalled is set before abort(), which can finish the reply and resume the coroutine before it
    // returns.
    QTimer stallTimer;
    stallTimer.setSingleShot(true);
    stallTimer.setInterval(m_timings.stallLimit);
    QObject::connect(&stallTimer, &QTimer::timeout, raw, [&] {
        stalled = true;
        raw->abort();
    });
    stallTimer.start();

    // Runs on metaDataChanged and again from drain(), so the status is judged before a byte is
    // written whichever signal comes first; the first check ends it once a decision was made.
    auto onHeaders = [&] {
        if (accepted || outcome.restartFromZero || outcome.rangeRefused)
            return;
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400)
            return; // a redirect: the next reply's headers follow
        outcome.httpStatus = status;
        if ((status == 200 || status == 206) && !file.isOpen() &&
            !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            writeError = file.errorString();
            raw->abort();
            return;
        }
        if (status == 206) {
            // With offset 700, "bytes 700-999/1000" is accepted and "bytes 0-999/1000" is not:
            // appending a range that starts elsewhere would corrupt the file.
            static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-"));
            const auto match = range.match(QString::fromLatin1(raw->rawHeader("Content-Range")));
            if (!match.hasMatch() || match.captured(1).toLongLong() != offset) {
                outcome.restartFromZero = true;
                raw->abort();
                return;
            }
            accepted = true;
        } else if (status == 200) {
            // The server sends the whole file: what the part file held is replaced.
            if (offset > 0 && !file.resize(0)) {
                writeError = file.errorString();
                raw->abort();
                return;
            }
            offset = 0;
            accepted = true;
        } else if (status == 416 && offset > 0) {
            outcome.rangeRefused = true;
            raw->abort();
        }
    };
    // The body is read even when the status was refused, so an error page is discarded and not
    // written to the part file. Flushing at once makes a full disk show up here.
    auto drain = [&] {
        stallTimer.start();
        onHeaders();
        const QByteArray chunk = raw->readAll();
        if (!accepted || chunk.isEmpty() || !writeError.isEmpty())
            return;
        if (file.write(chunk) != chunk.size() || !file.flush()) {
            writeError = file.errorString();
            raw->abort();
            return;
        }
        written += chunk.size();
        flight->report(offset + written, target.sizeBytes);
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, onHeaders);
    QObject::connect(raw, &QIODevice::readyRead, raw, drain);
    QPointer<QNetworkReply> guarded(raw);
    // The callback runs on the thread that requests the stop, so the abort is queued to the
    // reply's own thread. When the stop was requested earlier, it runs in this constructor, and
    // queuing delays the abort until the reply is being awaited.
    std::stop_callback<std::function<void()>> abortOnStop(stop, std::function<void()>([guarded] {
                                                              QMetaObject::invokeMethod(
                                                                  guarded.data(),
                                                                  [guarded] {
                                                                      if (guarded && guarded->isRunning())
                                                                          guarded->abort();
                                                                  },
                                                                  Qt::QueuedConnection);
                                                          }));

    co_await raw;
    stallTimer.stop();
    // Takes bytes that are still buffered. After an error they are left out, and a resume asks for
    // them again from the size on disk.
    if (raw->error() == QNetworkReply::NoError)
        drain();
    file.close();
    outcome.bytes = written;

    const QString name = displayName(target);
    if (outcome.restartFromZero || outcome.rangeRefused)
        co_return outcome;
    // This method's own aborts also show up as a network error, so their causes are tested before
    // raw->error(). An HTTP refusal comes before it too, since Qt reports a 404 as an error as
    // well. A drop after acceptance reaches the last branch and stays open to a resume.
    if (!writeError.isEmpty()) {
        outcome.final = true;
        outcome.failure = QStringLiteral("Could not write %1: %2").arg(part, writeError);
    } else if (stop.stop_requested()) {
        outcome.kind = FetchError::Kind::Cancelled;
        outcome.failure = QStringLiteral("Download of %1 cancelled").arg(name);
    } else if (stalled) {
        outcome.final = true;
        outcome.failure = QStringLiteral("Download of %1 stalled: no data for %2 s")
                              .arg(name)
                              .arg(double(m_timings.stallLimit.count()) / 1000.0);
    } else if (outcome.httpStatus != 0 && !accepted) {
        outcome.kind = FetchError::Kind::Http;
        outcome.failure =
            QStringLiteral("HTTP %1 from %2").arg(outcome.httpStatus).arg(raw->url().toDisplayString());
    } else if (raw->error() != QNetworkReply::NoError) {
        outcome.failure = raw->errorString();
        // Nothing arrived and the server never answered: no connection, a refused address.
        outcome.final = !accepted && written == 0 && outcome.httpStatus == 0;
        if (outcome.final)
            outcome.failure = QStringLiteral("Download of %1 failed: %2").arg(name, raw->errorString());
    }
    co_return outcome;
}

} // namespace corvinta
