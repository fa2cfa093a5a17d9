/*
 * Fetches a model's zip archive over HTTPS, checks it, unpacks it beside its target folder and
 * merges the result in. download drives the steps in a fixed order: fetchArchive, checkListing on
 * the zip's own directory, extractZip through an external tool, checkUnpacked on what reached the
 * disk, then mergeInto. Each step throws ArchiveDownloadError on failure, and the target's
 * existing files are not touched before the last one. Temporary archives and unpack folders carry
 * fixed name prefixes, by which removeLeftovers finds those of an interrupted run.
 * DownloadProgressTracker thins out the transfer's byte counts and derives the speed from them.
 */
#include "PresignedDownloadService.h"

#include "Log.h"
#include "ModelInfo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <qcoronetworkreply.h>
#include <qcoroprocess.h>
#include <sys/resource.h>

namespace corvinta {

ArchiveDownloadError ArchiveDownloadError::httpError(int status)
{
    return ArchiveDownloadError(QStringLiteral("Download failed (HTTP %1).").arg(status));
}

ArchiveDownloadError ArchiveDownloadError::extractionFailed(int exitStatus)
{
    return ArchiveDownloadError(QStringLiteral("Zip extraction failed (exit %1).").arg(exitStatus));
}

// Takes the time in seconds and the running byte total, and returns a report only when one is due.
// The sample is stored even when the report is held back, so the speed rests on all recent data.
std::optional<DownloadProgress> DownloadProgressTracker::onDataWritten(double now, qint64 written,
                                                                       qint64 expected)
{
    m_samples.push_back({now, written});
    // Drops samples older than the speed window but keeps the newest, so front() below is valid
    // even after a long pause.
    while (m_samples.size() > 1 && m_samples.front().time < now - kSpeedWindowSeconds)
        m_samples.pop_front();

    // The final report skips the interval limit; otherwise a transfer ending just after a report
    // would never show as full. An expected size below 1 means unknown and never counts as
    // complete.
    const bool complete = expected >= 1 && written >= expected;
    if (!complete && m_lastReportTime && now - *m_lastReportTime < kMinReportIntervalSeconds)
        return std::nullopt;
    m_lastReportTime = now;

    // Average over the kept window: from 4,000 bytes at 1 s to 10,000 bytes at 3 s gives 6,000 / 2
    // = 3,000 bytes per second. With a single sample, or no time between the two, it stays 0.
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

PresignedDownloadService::PresignedDownloadService() : PresignedDownloadService(Options()) {}
PresignedDownloadService::PresignedDownloadService(Options options) : m_options(std::move(options)) {}

namespace {

// removeLeftovers searches for these same prefixes; after a change, files left under the old names
// would no longer be found.
const QString kArchivePrefix = QStringLiteral(".corvinta-archive-");
const QString kUnpackPrefix = QStringLiteral(".corvinta-unpack-");

// isDir() follows links, so the isSymLink() test makes sure that a link to a folder is removed
// itself and the folder it points to keeps its content.
void removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Moves the unpacked tree `from` into `to`: a folder that exists on both sides is merged,
// anything else of the same name is replaced, and everything else in `to` stays. `from` is
// gone afterwards.
void mergeInto(const QString& from, const QString& to)
{
    const auto listing = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const auto entries = QDir(from).entryInfoList(listing);
    for (const QFileInfo& entry : entries) {
        const QString target = to + u'/' + entry.fileName();
        const QFileInfo existing(target);
        // A link in the target is not merged into, which would write through it to another place;
        // it is replaced below.
        if (entry.isDir() && existing.isDir() && !existing.isSymLink()) {
            mergeInto(entry.absoluteFilePath(), target);
            continue;
        }
        // exists() is false for a link whose target is gone, hence the second test. The old entry
        // must go first because a rename cannot replace a folder that has content, or swap a file
        // for a folder.
        if (existing.exists() || existing.isSymLink())
            removeEntry(target);
        std::error_code error;
        std::filesystem::rename(entry.absoluteFilePath().toStdString(), target.toStdString(), error);
        if (error)
            throw ArchiveDownloadError(QStringLiteral("Could not move ") + entry.fileName() +
                                       QStringLiteral(" into ") + to + QStringLiteral(": ") +
                                       QString::fromStdString(error.message()));
    }
    // What is left here are the shells of subfolders that were merged. When a move throws, this is
    // not reached and download removes the unpack folder.
    QDir(from).removeRecursively();
}

// The unpacked tree holds no link and stays within the cap.
void checkUnpacked(const QString& folder, qint64 maxBytes)
{
    // Adds up the real sizes on disk, since the listing checked earlier only states what the
    // archive claims. It must run before mergeInto, while the files are still apart from the
    // target.
    qint64 total = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink())
            throw ArchiveDownloadError(QStringLiteral("The model archive holds a symbolic link (") +
                                       QDir(folder).relativeFilePath(info.filePath()) + QStringLiteral(")."));
        if (info.isFile())
            total += info.size();
    }
    if (total > maxBytes)
        throw ArchiveDownloadError(
            QStringLiteral("The model archive unpacks to more than %1.").arg(formatByteCount(maxBytes)));
}

// Builds the value byte by byte, so neither the host's byte order nor the pointer's alignment
// matters: bytes 34 12 (hex) give 0x1234.
quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}
quint32 le32(const uchar* p)
{
    // Each byte is widened before the shift; a top byte of 0x80 or more shifted as a signed int
    // would reach the sign bit.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint64 le64(const uchar* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

// The name comes from the URL's path without its query, so links that differ only in their query
// share one partial archive. A name with other characters is replaced by the first 16 hex digits
// of the whole URL's hash.
QString archiveFileName(const QUrl& url)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QString name = url.fileName();
    if (safe.match(name).hasMatch() && name != u"." && name != u"..")
        return name;
    return QString::fromLatin1(
               QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex().left(16)) +
           QStringLiteral(".zip");
}

} // namespace

// Accepts relative paths that stay below the unpack folder: "a/b.bin" and the folder entry "a/"
// pass, while "/a", "a/../b" and "a//b" do not.
bool PresignedDownloadService::isSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return false;
    QString path = name;
    // Only one slash is dropped, so "a//" still yields an empty part and is refused.
    if (path.endsWith(u'/'))
        path.chop(1);
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

// Reads the zip's central directory without unpacking anything. A file that cannot be opened or
// whose structure does not add up gives nullopt; a valid empty zip gives an empty list.
std::optional<QList<ZipEntry>> PresignedDownloadService::listZip(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // The end record has 22 fixed bytes and a comment of at most 65,535, so it must begin within
    // this tail. The search below runs backwards and takes the signature nearest the end.
    const qint64 tailSize = std::min<qint64>(size, 65535 + 22);
    if (tailSize < 22 || !file.seek(size - tailSize))
        return std::nullopt;
    const QByteArray tail = file.read(tailSize);
    qsizetype eocd = -1;
    for (qsizetype i = tail.size() - 22; i >= 0; --i) {
        if (le32(reinterpret_cast<const uchar*>(tail.constData() + i)) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return std::nullopt;
    const auto* end = reinterpret_cast<const uchar*>(tail.constData() + eocd);
    quint64 count = le16(end + 10);
    quint64 directorySize = le32(end + 12);
    quint64 directoryOffset = le32(end + 16);
    // A field filled with ones means that the value did not fit and stands in the zip64 end
    // record, which the locator points to.
    if (count == 0xffff || directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
        // zip64: the locator sits right before the end record.
        if (eocd < 20)
            return std::nullopt;
        const auto* locator = end - 20;
        if (le32(locator) != 0x07064b50 || !file.seek(qint64(le64(locator + 8))))
            return std::nullopt;
        const QByteArray record = file.read(56);
        const auto* r = reinterpret_cast<const uchar*>(record.constData());
        // The size test comes first so that a short read is refused before its bytes are looked
        // at.
        if (record.size() < 56 || le32(r) != 0x06064b50)
            return std::nullopt;
        count = le64(r + 32);
        directorySize = le64(r + 40);
        directoryOffset = le64(r + 48);
    }
    // The directory is read into memory whole, so the limit of 256 MiB also bounds what a false
    // size field can make this allocate.
    if (directoryOffset + directorySize > quint64(size) || directorySize > quint64(256) * 1024 * 1024 ||
        !file.seek(qint64(directoryOffset)))
        return std::nullopt;
    const QByteArray directory = file.read(qint64(directorySize));
    if (quint64(directory.size()) != directorySize)
        return std::nullopt;

    QList<ZipEntry> entries;
    const auto* data = reinterpret_cast<const uchar*>(directory.constData());
    quint64 at = 0;
    for (quint64 n = 0; n < count; ++n) {
        // The 46 fixed bytes must be present before a field is read. A count that is too high
        // therefore ends in nullopt as soon as the directory runs out.
        if (at + 46 > directorySize || le32(data + at) != 0x02014b50)
            return std::nullopt;
        const uchar* h = data + at;
        const quint16 madeBy = le16(h + 4);
        quint64 unpacked = le32(h + 24);
        const quint64 packed = le32(h + 20);
        const quint16 nameLength = le16(h + 28);
        const quint16 extraLength = le16(h + 30);
        const quint16 commentLength = le16(h + 32);
        const quint32 external = le32(h + 38);
        if (at + 46 + nameLength + extraLength + commentLength > directorySize)
            return std::nullopt;
        ZipEntry entry;
        entry.name = QString::fromUtf8(reinterpret_cast<const char*>(h + 46), nameLength);
        // The zip64 extra field carries the sizes that did not fit.
        const uchar* extra = h + 46 + nameLength;
        // The extra area is a row of blocks, each with a 2-byte id, a 2-byte length and its data;
        // a block of length 16 moves e on by 20. In the zip64 block the unpacked size comes first,
        // when its 32-bit field is full.
        for (quint32 e = 0; e + 4 <= extraLength;) {
            const quint16 id = le16(extra + e);
            const quint16 length = le16(extra + e + 2);
            if (e + 4 + length > extraLength)
                break;
            if (id == 0x0001 && unpacked == 0xffffffff && length >= 8)
                unpacked = le64(extra + e + 4);
            e += 4 + length;
        }
        Q_UNUSED(packed);
        // Clamped so that a huge size cannot turn negative; checkListing's sum relies on that.
        entry.unpackedBytes =
            qint64(std::min<quint64>(unpacked, quint64(std::numeric_limits<qint64>::max())));
        // The upper byte of madeBy names the system, 3 being Unix; only then do the upper 16 bits
        // of the external attributes hold a file mode, whose type bits 0120000 mark a symbolic
        // link.
        const bool unixAttributes = (madeBy >> 8) == 3;
        entry.isSymbolicLink = unixAttributes && ((external >> 16) & 0170000) == 0120000;
        entries << entry;
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

// Runs before the unzip tool sees the archive, so a refused one has written nothing.
void PresignedDownloadService::checkListing(const QString& archive) const
{
    const auto entries = listZip(archive);
    if (!entries)
        throw ArchiveDownloadError(QStringLiteral("The model archive is not a readable zip file."));
    qint64 total = 0;
    for (const ZipEntry& entry : *entries) {
        if (entry.isSymbolicLink)
            throw ArchiveDownloadError(QStringLiteral("The model archive holds a symbolic link (") +
                                       entry.name + QStringLiteral(")."));
        if (!isSafeEntryName(entry.name))
            throw ArchiveDownloadError(
                QStringLiteral("The model archive holds an entry outside its folder (") + entry.name +
                QStringLiteral(")."));
        // Compares with the room left instead of adding first, which could overflow. With a cap of
        // 100 and a total of 90, an entry of 20 exceeds the remaining 10, so the total becomes 101
        // and the test below throws.
        total = entry.unpackedBytes > m_options.maxUnpackedBytes - total ? m_options.maxUnpackedBytes + 1
                                                                         : total + entry.unpackedBytes;
        if (total > m_options.maxUnpackedBytes)
            throw ArchiveDownloadError(QStringLiteral("The model archive unpacks to more than %1.")
                                           .arg(formatByteCount(m_options.maxUnpackedBytes)));
    }
}

// Must not run during a download below the same root, as it would delete the unpack folder in use.
// Names ending in ".part" are spared so that a broken-off transfer can be resumed.
void PresignedDownloadService::removeLeftovers(const QString& modelsRoot)
{
    if (!QDir(modelsRoot).exists())
        return;
    // Paths are collected first and deleted afterwards, so the iterator never walks a tree that is
    // changing.
    QStringList doomed;
    QDirIterator it(
        modelsRoot, {kUnpackPrefix + u'*', kArchivePrefix + u'*', QStringLiteral(".corvinta-old-*")},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QStringLiteral(".part")))
            doomed << path;
    }
    // Deepest first, so that a folder is never removed before what lies in it was listed.
    std::sort(doomed.begin(), doomed.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& path : doomed) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            corvinta::logLine(u"PresignedDownload", QStringLiteral("Removing leftover ") + path);
            removeEntry(path);
        }
    }
}

QCoro::Task<> PresignedDownloadService::download(QUrl from, ArchiveCheck check, QString extractTo,
                                                 ProgressHandler progressHandler)
{
    if (from.scheme() != u"https")
        throw ArchiveDownloadError(QStringLiteral("Model archives are fetched over HTTPS only, not from ") +
                                   from.toDisplayString() + u'.');
    if (check.sizeBytes < 0 || check.sha256.isEmpty())
        throw ArchiveDownloadError(QStringLiteral("No size and SHA-256 are known for ") + from.fileName() +
                                   u'.');

    // Without cleanPath a trailing slash would make absolutePath() return the target itself
    // instead of its parent, and the temporary files would land inside the target.
    const QString destination = QDir::cleanPath(extractTo);
    const QString parent = QFileInfo(destination).absolutePath();
    if (!QDir().mkpath(parent))
        throw ArchiveDownloadError(QStringLiteral("Could not create the folder ") + parent);
    // The archive name is the same on each call, which lets a later call find the partial file,
    // while the unpack folder gets a fresh UUID so that no earlier content mixes in. Both lie
    // beside the target, so that files can normally be moved in by rename, without copying.
    const QString archive = parent + u'/' + kArchivePrefix + archiveFileName(from);
    const QString unpackDir =
        parent + u'/' + kUnpackPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The exception is held until the cleanup below has run, then passed on unchanged.
    std::exception_ptr failure;
    bool fetched = false;
    try {
        co_await fetchArchive(from, check, archive, progressHandler);
        fetched = true;
        checkListing(archive);
        if (!QDir().mkpath(destination) || !QDir().mkpath(unpackDir))
            throw ArchiveDownloadError(QStringLiteral("Could not create the folder ") + destination);
        co_await extractZip(archive, unpackDir);
        checkUnpacked(unpackDir, m_options.maxUnpackedBytes);
        mergeInto(unpackDir, destination);
        corvinta::logLine(u"PresignedDownload", QStringLiteral("✅ Extracted to ") + destination);
    } catch (...) {
        failure = std::current_exception();
    }
    // A whole archive is used once; a partial one stays for the next call to resume.
    if (fetched)
        QFile::remove(archive);
    QDir(unpackDir).removeRecursively();
    if (failure)
        std::rethrow_exception(failure);
}

// Turns the fetcher's errors into ArchiveDownloadError, so callers of download meet one error type
// for a failed transfer; an HTTP failure keeps its status in the message.
QCoro::Task<> PresignedDownloadService::fetchArchive(QUrl from, ArchiveCheck check, QString archive,
                                                     ProgressHandler progress)
{
    // Declared before the fetcher that uses it, so it is destroyed after it.
    QNetworkAccessManager network;
    corvinta::FileFetcher fetcher(&network, m_options.timings, m_options.trustedCertificates);
    // Held by shared pointers so that each copy of the callback works on the same samples and the
    // same clock.
    auto tracker = std::make_shared<DownloadProgressTracker>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const corvinta::FileFetcher::ProgressCallback report = [tracker, clock, progress](qint64 received,
                                                                                      qint64 total) {
        if (!progress)
            return;
        // The tracker expects seconds, and -1 for an unknown size; such reports carry fraction 0
        // and total 0 but still the bytes and speed.
        if (auto update =
                tracker->onDataWritten(double(clock->nsecsElapsed()) / 1e9, received, total > 0 ? total : -1))
            progress(*update);
    };
    const corvinta::FetchTarget target{from, archive, check.sizeBytes, check.sha256.toLower()};
    try {
        const std::stop_token noStop; // the transfer runs to its end or its stall limit
        co_await fetcher.fetch(target, report, noStop);
    } catch (const corvinta::FetchError& e) {
        if (e.kind() == corvinta::FetchError::Kind::Http)
            throw ArchiveDownloadError::httpError(e.httpStatus());
        throw ArchiveDownloadError(e.message());
    }
}

QCoro::Task<> PresignedDownloadService::extractZip(QString archive, QString destination)
{
    QProcess unzip;
    unzip.setProcessChannelMode(QProcess::ForwardedChannels);
    // No file the tool writes may pass the cap (a zip bomb whose listing lies about its sizes).
    const rlim_t cap = rlim_t(m_options.maxUnpackedBytes);
    // Runs in the child process before the tool starts, so the application's own limit is
    // unchanged. The limit holds for each file, not for their sum, which is why checkUnpacked
    // still adds up the sizes.
    unzip.setChildProcessModifier([cap] {
        const rlimit limit{cap, cap};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    // -o overwrites without asking, since nobody could answer a prompt; -q keeps the output short.
    // The arguments go to the tool as a list without a shell, so spaces in paths need no quoting.
    unzip.start(m_options.unzipProgram,
                {QStringLiteral("-o"), QStringLiteral("-q"), archive, QStringLiteral("-d"), destination});
    auto process = qCoro(unzip);
    const bool started = co_await process.waitForStarted();
    if (!started)
        throw ArchiveDownloadError(QStringLiteral("Could not start ") + m_options.unzipProgram +
                                   QStringLiteral(": ") + unzip.errorString());
    // -1 switches off the default time limit, as unpacking a large model may take long.
    co_await process.waitForFinished(-1);
    // Tested before the exit code, which means something only after a normal exit. A tool ended by
    // a signal, as happens by default on passing the file size limit, is reported as -1.
    if (unzip.exitStatus() != QProcess::NormalExit)
        throw ArchiveDownloadError::extractionFailed(-1);
    if (unzip.exitCode() != 0)
        throw ArchiveDownloadError::extractionFailed(unzip.exitCode());
}

} // namespace corvinta
