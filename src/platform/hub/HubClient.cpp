/*
 * Turns a repository name, a revision and wildcard patterns into model files on disk. A download
 * first tries to satisfy the patterns from the destination folder alone; failing that, it fetches
 * the JSON listing, selects the matching entries, checks which are already present, and passes the
 * rest one after another to a FileFetcher. Requests share one network manager, and the work runs
 * as coroutines that resume on the client's thread, with hashing of present files moved to the
 * thread pool. Fetch failures and cancellations leave here as HubError.
 */
#include "HubClient.h"

#include "Log.h"
#include "ModelPaths.h"
#include "PoolJob.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

namespace corvinta {

namespace {

// Has to agree with the name FileFetcher gives its partial files, since both the folder scan and
// the path check rely on it.
const QString kPartSuffix = QStringLiteral(".part");

// Lower-case hex SHA-256 of a file's bytes; empty when it cannot be read.
QString sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device through to its end inside the hash, so a file of several gigabytes is not
    // loaded into memory. A read error gives the empty result too, which can't equal a listed
    // digest.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const
    {
        // Disconnecting comes first because abort() emits finished synchronously, and handlers may
        // refer to locals of a coroutine that is being torn down. The deletion is deferred because
        // the coroutine may be running inside this reply's own signal.
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // Redirects are followed, including from http to https, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Corvinta"));
    return request;
}

// Aborts the reply when a stop is requested. The abort is queued to the reply's thread, so it
// never runs inside the code that requested the stop.
std::stop_callback<std::function<void()>> abortOnStop(std::stop_token stop, QNetworkReply* reply)
{
    // The queued call may run after the reply is gone, so it holds a guarded pointer and tests it
    // again on arrival. A stop_callback cannot be moved; returning it directly constructs it in
    // the caller's variable. If the stop was requested beforehand, the callback fires during
    // construction, and the queued abort still takes effect later.
    QPointer<QNetworkReply> guarded(reply);
    return std::stop_callback<std::function<void()>>(std::move(stop), [guarded] {
        QMetaObject::invokeMethod(
            guarded.data(),
            [guarded] {
                if (guarded && guarded->isRunning())
                    guarded->abort();
            },
            Qt::QueuedConnection);
    });
}

// Encodes each segment on its own so that the slashes survive: "a b/c#1" becomes "a%20b/c%231".
// Encoding the whole path at once would turn "/" into "%2F".
QString encodedSegments(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(u'/'))
        parts << QString::fromLatin1(QUrl::toPercentEncoding(part));
    return parts.join(u'/');
}

// A listed path that stays inside the destination folder.
bool isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0)))
        return false;
    // Splitting exposes empty segments as well, so "a//b" and "a/" are refused along with "." and
    // "..". A name ending in the partial suffix is refused because the folder scan would never
    // count it as present.
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return !path.endsWith(kPartSuffix);
}

QString httpFailure(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status reads as 0 when no HTTP answer came. With 0, or with a 200 whose body broke off,
    // the status explains nothing, so the network error text is used instead.
    if (status != 0 && status != 200)
        return QStringLiteral("HTTP %1 from %2").arg(status).arg(reply->url().toDisplayString());
    return reply->errorString();
}

QStringList localFiles(const QString& destDir)
{
    QStringList files;
    QDirIterator it(destDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Relative paths with "/" separators have the same form as the listing's, so one pattern
        // works on both.
        const QString relative = QDir(destDir).relativeFilePath(it.next());
        if (!relative.endsWith(kPartSuffix))
            files << relative;
    }
    files.sort();
    return files;
}

} // namespace

// Stored as UTF-8, which message() decodes again.
HubError::HubError(const QString& message) : std::runtime_error(message.toStdString()) {}

QUrl HubClient::defaultHost()
{
    return QUrl(QStringLiteral("https://huggingface.co"));
}

HubClient::HubClient(QUrl host, FetchTimings timings)
    : m_host(std::move(host)), m_timings(timings), m_network(new QNetworkAccessManager)
{
}

// Defined here because destroying m_network converts it to QObject*, which needs the full
// QNetworkAccessManager type; the header only declares it.
HubClient::~HubClient() = default;

void HubClient::LaterDeleter::operator()(QObject* object) const
{
    object->deleteLater();
}

// Translates the wildcard into a regular expression one character at a time: "*Q4_?.gguf" becomes
// ".*Q4_.\.gguf". The result is anchored, so it must cover the whole path, and it is
// case-sensitive. A pattern whose expression is invalid matches nothing.
bool HubClient::matchesPattern(const QString& path, const QString& pattern)
{
    QString regex;
    regex.reserve(pattern.size() * 2);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'*') {
            regex += QStringLiteral(".*");
        } else if (c == u'?') {
            regex += u'.';
        } else if (c == u'[') {
            const qsizetype close = pattern.indexOf(u']', i + 1);
            // A "[" that is never closed stands for itself.
            if (close < 0) {
                regex += QStringLiteral("\\[");
                continue;
            }
            QString set = pattern.mid(i + 1, close - i - 1);
            // Shell negation "[!ab]" becomes the regular expression "[^ab]". Backslashes are
            // doubled so that they stay literal members of the set.
            if (set.startsWith(u'!'))
                set[0] = u'^';
            regex += u'[' + set.replace(QStringLiteral("\\"), QStringLiteral("\\\\")) + u']';
            i = close;
        } else {
            regex += QRegularExpression::escape(QString(c));
        }
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(regex));
    return re.isValid() && re.match(path).hasMatch();
}

QUrl HubClient::apiUrl(const QString& repo, const QString& revision) const
{
    QUrl url = m_host;
    QString base = url.path(QUrl::FullyEncoded);
    if (base.endsWith(u'/'))
        base.chop(1);
    // The revision is encoded as a single segment, so a branch "a/b" becomes "a%2Fb" and can't be
    // taken for further path parts. The string is already percent-encoded, hence StrictMode.
    url.setPath(base + QStringLiteral("/api/models/") + encodedSegments(repo) + QStringLiteral("/revision/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(revision)),
                QUrl::StrictMode);
    url.setQuery(QStringLiteral("blobs=true"));
    return url;
}

QUrl HubClient::fileUrl(const QString& repo, const QString& revision, const QString& path) const
{
    QUrl url = m_host;
    QString base = url.path(QUrl::FullyEncoded);
    if (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + u'/' + encodedSegments(repo) + QStringLiteral("/resolve/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(revision)) + u'/' + encodedSegments(path),
                QUrl::StrictMode);
    return url;
}

QCoro::Task<QList<HubFile>> HubClient::listFiles(QString repo, QString revision, std::stop_token stop)
{
    if (!ModelPaths::isSafeRepoId(repo) || revision.isEmpty())
        throw HubError(
            QStringLiteral("Invalid model repository \"%1\" or revision \"%2\"").arg(repo, revision));

    QNetworkRequest request = makeRequest(apiUrl(repo, revision));
    // Counts time without transfer progress, not total time, in milliseconds.
    request.setTransferTimeout(int(m_timings.stallLimit.count()));
    ReplyPtr reply(m_network->get(request));
    // Declared after the reply, so it is destroyed first and no stop can reach a reply already
    // being released.
    const auto abortLink = abortOnStop(stop, reply.get());
    // A listing names a repository's files: a few kilobytes, a few hundred for the largest
    // repositories. Anything past the limit is no listing and is not held in memory.
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [r = reply.get(), &tooLarge](qint64 received, qint64) {
                         if (received > kMaxListingBytes && !tooLarge) {
                             tooLarge = true;
                             r->abort();
                         }
                     });
    co_await reply.get();
    // A stop and an oversized listing both end in abort(), which also sets a network error.
    // Testing them before error() keeps the specific message.
    if (stop.stop_requested())
        throw HubError(QStringLiteral("Listing of %1 cancelled").arg(repo));
    if (tooLarge)
        throw HubError(QStringLiteral("The file listing of %1 is larger than %2 MB and was not read")
                           .arg(repo)
                           .arg(kMaxListingBytes / (1024 * 1024)));
    if (reply->error() != QNetworkReply::NoError)
        throw HubError(
            QStringLiteral("Could not list the files of %1: %2").arg(repo, httpFailure(reply.get())));

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (!doc.isObject() || !doc.object().value(u"siblings").isArray())
        throw HubError(QStringLiteral("The file listing of %1 is not readable").arg(repo));

    QList<HubFile> files;
    const QJsonArray siblings = doc.object().value(u"siblings").toArray();
    for (const QJsonValue& value : siblings) {
        const QJsonObject sibling = value.toObject();
        HubFile file;
        file.path = sibling.value(u"rfilename").toString();
        if (file.path.isEmpty())
            continue;
        const QJsonObject lfs = sibling.value(u"lfs").toObject();
        // The large-file entry's size takes precedence over the plain one. A missing, non-numeric
        // or negative size leaves -1, meaning unknown.
        const QJsonValue size = lfs.contains(u"size") ? lfs.value(u"size") : sibling.value(u"size");
        if (size.isDouble() && size.toDouble() >= 0)
            file.size = qint64(size.toDouble());
        // Lower case, because digests are compared as text with the lower-case output of toHex().
        file.sha256 = lfs.value(u"sha256").toString().toLower();
        files << file;
    }
    co_return files;
}

QCoro::Task<QStringList> HubClient::download(QString repo, QString revision, QStringList patterns,
                                             QString destDir, ProgressCallback progress, std::stop_token stop,
                                             PresentFiles presentFiles)
{
    if (patterns.isEmpty())
        throw HubError(QStringLiteral("No file patterns given for %1").arg(repo));
    QDir dest(destDir);
    if (!dest.mkpath(QStringLiteral(".")))
        throw HubError(QStringLiteral("Could not create the model folder %1").arg(destDir));

    // Offline path: every pattern already has a whole file here (partial files never carry
    // their final name).
    const QStringList present = localFiles(destDir);
    QStringList localMatches;
    bool allPresent = true;
    for (const QString& pattern : patterns) {
        bool found = false;
        for (const QString& file : present) {
            if (matchesPattern(file, pattern)) {
                found = true;
                if (!localMatches.contains(file))
                    localMatches << file;
            }
        }
        allPresent = allPresent && found;
    }
    // Presence is judged by name alone here, without size or digest. Check mode skips this
    // shortcut because it needs the listing to confirm the files.
    if (allPresent && presentFiles == PresentFiles::Trust) {
        if (progress)
            progress(1.0);
        QStringList paths;
        for (const QString& file : localMatches)
            paths << dest.absoluteFilePath(file);
        co_return paths;
    }

    const QList<HubFile> listing = co_await listFiles(repo, revision, stop);
    QList<HubFile> wanted;
    for (const QString& pattern : patterns) {
        bool found = false;
        for (const HubFile& file : listing) {
            if (!matchesPattern(file.path, pattern))
                continue;
            found = true;
            if (!isSafeRelativePath(file.path))
                throw HubError(QStringLiteral("The listing of %1 names an unsafe file path \"%2\"")
                                   .arg(repo, file.path));
            // A file matched by two patterns is fetched and counted once, yet satisfies both. The
            // result follows pattern order first, then listing order within a pattern.
            const bool known = std::any_of(wanted.cbegin(), wanted.cend(),
                                           [&](const HubFile& w) { return w.path == file.path; });
            if (!known)
                wanted << file;
        }
        if (!found)
            throw HubError(QStringLiteral("No file of %1 matches \"%2\"").arg(repo, pattern));
    }

    qint64 totalBytes = 0;
    qint64 doneBytes = 0;
    QList<HubFile> missing;
    for (const HubFile& file : wanted) {
        totalBytes += std::max<qint64>(file.size, 0);
        const QString path = dest.absoluteFilePath(file.path);
        const QFileInfo local(path);
        // With no listed size, any file of that name counts as whole, unless Check mode then asks
        // for a digest.
        bool whole = local.isFile() && (file.size < 0 || local.size() == file.size);
        if (whole && presentFiles == PresentFiles::Check) {
            bool confirmed = false;
            // Without a listed digest nothing can confirm the contents, so in Check mode the file
            // is fetched again even when its size agrees.
            if (!file.sha256.isEmpty()) {
                // Gigabytes: hashed on a worker, not on this thread.
                QCoro::Task<QString> hashing =
                    runOnPool([path] { return sha256Hex(path); }, QThreadPool::globalInstance());
                const QString digest = co_await hashing;
                confirmed = digest == file.sha256;
            }
            whole = confirmed;
            logLine(u"HubClient",
                    QStringLiteral("%1/%2 %3")
                        .arg(repo, file.path,
                             whole ? QStringLiteral("matches the listing")
                                   : QStringLiteral("is not the listed file; fetching it again")));
        } else if (local.isFile() && !whole && presentFiles == PresentFiles::Check) {
            logLine(u"HubClient",
                    QStringLiteral("%1/%2 is not the listed file; fetching it again").arg(repo, file.path));
        }
        if (whole)
            doneBytes += std::max<qint64>(file.size, 0);
        else
            missing << file;
    }

    double lastFraction = -1.0;
    auto report = [&](qint64 bytes) {
        if (!progress || totalBytes <= 0)
            return;
        // Files of unknown size add nothing to the total but do report received bytes, so the
        // fraction is capped. With 300 of 400 bytes present the first report is 0.75; 50 more
        // bytes give 0.875.
        const double fraction = std::min(1.0, double(bytes) / double(totalBytes));
        if (fraction != lastFraction) {
            lastFraction = fraction;
            progress(fraction);
        }
    };
    report(doneBytes);

    FileFetcher fetcher(m_network.get(), m_timings);
    for (const HubFile& file : missing) {
        if (stop.stop_requested())
            throw HubError(QStringLiteral("Download of %1 cancelled").arg(repo));
        // The fetcher reports bytes of the current file on disk, resumed ones included, so each
        // report adds to this fixed base rather than to a running sum.
        const qint64 before = doneBytes;
        const FileFetcher::ProgressCallback received = [&report, before](qint64 bytes, qint64) {
            report(before + bytes);
        };
        const FetchTarget target{fileUrl(repo, revision, file.path), dest.absoluteFilePath(file.path),
                                 file.size, file.sha256};
        try {
            co_await fetcher.fetch(target, received, stop);
        } catch (const FetchError& e) {
            // Callers need to handle just HubError; a cancelled fetch also arrives this way.
            throw HubError(e.message());
        }
        doneBytes = before + std::max<qint64>(file.size, 0);
        logLine(u"HubClient", QStringLiteral("Downloaded %1/%2").arg(repo, file.path));
    }
    // Covers runs that never reported 1.0, for example when no listed size is known and the total
    // is 0.
    if (progress && lastFraction < 1.0)
        progress(1.0);

    QStringList paths;
    // Built from all wanted files, so those already present are returned together with the fetched
    // ones.
    for (const HubFile& file : wanted)
        paths << dest.absoluteFilePath(file.path);
    co_return paths;
}

} // namespace corvinta
