/*
 * Runs one version check as a coroutine and turns its result into a State that the getters, the
 * status line and openDownload() read. checkForUpdates() builds the address, waits for the bounded
 * reply and passes status and body to outcome(), which decodes the JSON and picks the state. State
 * changes go through setState(), which signals only real changes.
 */
#include "UpdateService.h"

#include "ServiceHosts.h"
#include "ServiceReply.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>
#include <memory>
#include <qcoronetworkreply.h>

namespace corvinta {

namespace {

// deleteLater() keeps the reply alive until control is back in the event loop, so it may be
// released by a coroutine that one of its own signals resumed.
struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// The reply body: every key required, each of its own JSON type.
struct WorkerResponse
{
    QString latest;
    QString downloadURL;
    QString releaseNotes;
    bool updateAvailable = false;
    bool mandatory = false;
};

// One missing key or wrong type rejects the whole body. "min_supported" must be present although
// its value is not kept; an empty string passes, and unknown keys are ignored.
std::optional<WorkerResponse> decodeWorkerResponse(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char* key : {"latest", "min_supported", "download_url", "release_notes"}) {
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    for (const char* key : {"update_available", "mandatory"}) {
        if (!object.value(QLatin1String(key)).isBool())
            return std::nullopt;
    }
    WorkerResponse response;
    response.latest = object.value(u"latest").toString();
    response.downloadURL = object.value(u"download_url").toString();
    response.releaseNotes = object.value(u"release_notes").toString();
    response.updateAvailable = object.value(u"update_available").toBool();
    response.mandatory = object.value(u"mandatory").toBool();
    return response;
}

} // namespace

UpdateService::UpdateService(QUrl host, QString currentVersion, Timings timings, QObject* parent)
    : QObject(parent), m_host(std::move(host)),
      m_currentVersion(currentVersion.isEmpty() ? QStringLiteral("0.0.0") : std::move(currentVersion)),
      m_timings(timings), m_network(new QNetworkAccessManager(this))
{
}

UpdateService::~UpdateService() = default;

QString UpdateService::latestVersion() const
{
    switch (m_state.kind) {
    case UpToDate:
        return m_state.latest;
    case UpdateAvailable:
        return m_state.offer.latest;
    default:
        return {};
    }
}

QCoro::Task<> UpdateService::checkForUpdates()
{
    setState(State::checking());
    // A refused host ends the check before any request is made, and the last check time stays as
    // it was.
    std::optional<QUrl> url = ServiceHosts::endpoint(m_host, QStringLiteral("/v1/version"));
    if (!url) {
        setState(State::failed(kInvalidURL));
        co_return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("current"), m_currentVersion);
    url->setQuery(query);

    QNetworkRequest request(*url);
    request.setTransferTimeout(m_timings.requestTimeoutMs);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network->get(request));
    QPointer<UpdateService> self(this);
    const ServiceReplyEnd end =
        co_await awaitServiceReply(reply.get(), kMaxReplyBytes, m_timings.overallTimeoutMs);
    if (!self)
        co_return;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status code no HTTP response arrived. A reply cut off at the deadline counts as
    // unreachable too, even when its status had already come in.
    if (!status.isValid() || end == ServiceReplyEnd::TimedOut) {
        setState(State::failed(kUnreachable));
        co_return;
    }
    // Any HTTP status counts as an answer, so a 503 moves this time as well. It is set before the
    // final state, so a slot on stateChanged already reads the new time.
    setLastCheckedAt(QDateTime::currentDateTimeUtc());
    if (end == ServiceReplyEnd::TooLarge) {
        setState(State::failed(kServerError));
        co_return;
    }
    setState(outcome(status.toInt(), reply->readAll()));
}

void UpdateService::check()
{
    // A QCoro task starts at once and runs on when its handle is dropped, so the result can be
    // discarded; the outcome arrives through stateChanged.
    checkForUpdates();
}

// The status is judged before the body: a 503 gives kServerError whatever it carries, while a 200
// with an HTML page fails to decode and gives kUnreachable.
UpdateService::State UpdateService::outcome(int httpStatus, const QByteArray& body)
{
    if (httpStatus < 200 || httpStatus > 299)
        return State::failed(kServerError);
    const std::optional<WorkerResponse> response = decodeWorkerResponse(body);
    if (!response)
        return State::failed(kUnreachable);
    // Strict parsing makes a malformed address invalid instead of repairing it, so the check below
    // refuses it.
    const QUrl download(response->downloadURL, QUrl::StrictMode);
    if (response->updateAvailable && isUsableDownloadURL(download))
        return State::updateAvailable(
            {response->latest, download, response->releaseNotes, response->mandatory});
    return State::upToDate(response->latest);
}

bool UpdateService::isUsableDownloadURL(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

bool UpdateService::openDownload() const
{
    if (m_state.kind != UpdateAvailable || !isUsableDownloadURL(m_state.offer.downloadURL))
        return false;
    return QDesktopServices::openUrl(m_state.offer.downloadURL);
}

QString UpdateService::statusText(const State& state)
{
    // Without a default label a compiler can point out a kind added later; the return after the
    // switch covers values outside the enum.
    switch (state.kind) {
    case Idle:
        return QStringLiteral("Tap to check for updates");
    case Checking:
        return QStringLiteral("Checking…");
    case UpToDate:
        return QStringLiteral("You're on the latest version (") + state.latest + u')';
    case UpdateAvailable:
        return QStringLiteral("A new version is available");
    case Failed:
        return state.failure;
    }
    return {};
}

void UpdateService::setState(State state)
{
    // A second check started while one is running sends no new signal for Checking, though its
    // request still goes out.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void UpdateService::setLastCheckedAt(const QDateTime& when)
{
    // An empty optional differs from every date, so the first answer is always signalled.
    if (m_lastCheckedAt == when)
        return;
    m_lastCheckedAt = when;
    Q_EMIT lastCheckedAtChanged();
}

} // namespace corvinta
