#include "PresignedDownloadService.h"

#include "Log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QUuid>

#include <qcoronetworkreply.h>
#include <qcoroprocess.h>

#include <memory>

ArchiveDownloadError ArchiveDownloadError::httpError(int status)
{
    return ArchiveDownloadError(QStringLiteral("Download failed (HTTP %1).").arg(status));
}

ArchiveDownloadError ArchiveDownloadError::extractionFailed(int exitStatus)
{
    return ArchiveDownloadError(QStringLiteral("Zip extraction failed (exit %1).").arg(exitStatus));
}

std::optional<DownloadProgress> DownloadProgressTracker::onDataWritten(double now, qint64 written, qint64 expected)
{
    m_samples.push_back({now, written});
    while (m_samples.size() > 1 && m_samples.front().time < now - kSpeedWindowSeconds)
        m_samples.pop_front();

    const bool complete = expected >= 1 && written >= expected;
    if (!complete && m_lastReportTime && now - *m_lastReportTime < kMinReportIntervalSeconds)
        return std::nullopt;
    m_lastReportTime = now;

    double speed = 0;
    if (m_samples.size() > 1) {
        const double dt = now - m_samples.front().time;
        if (dt > 0)
            speed = double(written - m_samples.front().bytes) / dt;
    }
    DownloadProgress p;
    p.fraction = expected >= 1 ? double(written) / double(expected) : 0.0;
    p.bytesDownloaded = written;
    p.totalBytes = std::max<qint64>(expected, 0);
    p.bytesPerSecond = speed;
    return p;
}

PresignedDownloadService::PresignedDownloadService(QString unzipProgram) : m_unzipProgram(std::move(unzipProgram)) {}

namespace {

// Moves the unpacked archive at `from` into `to` so that `to` never shows part of it: an empty
// destination is replaced by the unpacked folder in one rename; otherwise each entry is moved
// in by a rename, an entry of the same name set aside first, and on any failure the entries
// moved so far are taken out again and the set-aside ones put back. `from` is gone afterwards.
void moveEntries(const QString& from, const QString& to)
{
    const auto listing = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (QDir(to).isEmpty(listing)) {
        if (QDir().rmdir(to) && QDir().rename(from, to))
            return;
        QDir().mkpath(to);
    }
    auto removeEntry = [](const QString& path) {
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    };
    struct Moved
    {
        QString target;
        QString setAside; // empty when nothing of that name was there
    };
    QList<Moved> moved;
    const QString suffix =
        QStringLiteral(".corvinta-old-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto entries = QDir(from).entryInfoList(listing);
    for (const QFileInfo& entry : entries) {
        Moved step{to + u'/' + entry.fileName(), QString()};
        const QFileInfo existing(step.target);
        bool ok = true;
        if (existing.exists() || existing.isSymLink()) {
            step.setAside = step.target + suffix;
            ok = QDir().rename(step.target, step.setAside);
        }
        if (ok && !QDir().rename(entry.absoluteFilePath(), step.target)) {
            ok = false;
            if (!step.setAside.isEmpty())
                QDir().rename(step.setAside, step.target);
        }
        if (!ok) {
            for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
                removeEntry(it->target);
                if (!it->setAside.isEmpty())
                    QDir().rename(it->setAside, it->target);
            }
            QDir(from).removeRecursively();
            throw ArchiveDownloadError(QStringLiteral("Could not move ") + entry.fileName() +
                                       QStringLiteral(" into ") + to);
        }
        moved.append(step);
    }
    for (const Moved& step : moved) {
        if (!step.setAside.isEmpty())
            removeEntry(step.setAside);
    }
    QDir(from).removeRecursively();
}

} // namespace

QCoro::Task<> PresignedDownloadService::download(QUrl from, QString extractTo, ProgressHandler progressHandler)
{
    const QString archive = QDir::tempPath() + QStringLiteral("/corvinta-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".zip");
    const QString destination = QDir::cleanPath(extractTo);
    const QString unpackDir = QFileInfo(destination).absolutePath() + QStringLiteral("/.corvinta-unpack-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::exception_ptr failure;
    try {
        co_await downloadFile(from, archive, progressHandler);
        if (!QDir().mkpath(destination) || !QDir().mkpath(unpackDir))
            throw ArchiveDownloadError(QStringLiteral("Could not create the folder ") + destination);
        co_await extractZip(archive, unpackDir);
        moveEntries(unpackDir, destination);
        corvinta::logLine(u"PresignedDownload", QStringLiteral("✅ Extracted to ") + destination);
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(archive);
    QDir(unpackDir).removeRecursively();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PresignedDownloadService::downloadFile(QUrl from, QString to, ProgressHandler progress)
{
    QNetworkAccessManager network;
    QNetworkRequest request(from);
    request.setTransferTimeout(60'000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QFile::remove(to);
    auto file = std::make_shared<QFile>(to);
    if (!file->open(QIODevice::WriteOnly))
        throw ArchiveDownloadError(QStringLiteral("Could not write ") + to + QStringLiteral(": ") + file->errorString());

    std::unique_ptr<QNetworkReply> reply(network.get(request));
    auto tracker = std::make_shared<DownloadProgressTracker>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    bool writeFailed = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&, r = reply.get()] {
        const QByteArray chunk = r->readAll();
        if (file->write(chunk) != chunk.size()) {
            writeFailed = true;
            r->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&, r = reply.get()](qint64 received, qint64 total) {
                         // Only bytes of a successful reply count as the archive's.
                         const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         if (status < 200 || status > 299 || !progress)
                             return;
                         if (auto report = tracker->onDataWritten(double(clock->nsecsElapsed()) / 1e9, received,
                                                                  total > 0 ? total : -1))
                             progress(*report);
                     });

    // Named first: g++ 12 destroys temporaries of a co_await expression twice.
    auto replyAwaiter = qCoro(reply.get());
    co_await replyAwaiter.waitForFinished();
    if (reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        writeFailed = writeFailed || file->write(rest) != rest.size();
    }
    file->close();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError && !status.isValid())
        throw ArchiveDownloadError(reply->errorString());
    if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
        throw ArchiveDownloadError::httpError(status.isValid() ? status.toInt() : 0);
    if (reply->error() != QNetworkReply::NoError)
        throw ArchiveDownloadError(reply->errorString());
    if (writeFailed)
        throw ArchiveDownloadError(QStringLiteral("Could not write ") + to + QStringLiteral(": ") + file->errorString());
}

QCoro::Task<> PresignedDownloadService::extractZip(QString archive, QString destination)
{
    QProcess unzip;
    unzip.setProcessChannelMode(QProcess::ForwardedChannels);
    unzip.start(m_unzipProgram, {QStringLiteral("-o"), QStringLiteral("-q"), archive, QStringLiteral("-d"), destination});
    auto process = qCoro(unzip);
    const bool started = co_await process.waitForStarted();
    if (!started)
        throw ArchiveDownloadError(QStringLiteral("Could not start ") + m_unzipProgram + QStringLiteral(": ") +
                                   unzip.errorString());
    co_await process.waitForFinished(-1);
    if (unzip.exitStatus() != QProcess::NormalExit)
        throw ArchiveDownloadError::extractionFailed(-1);
    if (unzip.exitCode() != 0)
        throw ArchiveDownloadError::extractionFailed(unzip.exitCode());
}
