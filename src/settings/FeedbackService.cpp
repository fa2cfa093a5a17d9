/*
 * Posts a feedback message as JSON and turns the outcome into a state a form can bind to. submit()
 * takes a new submission number, checks the length, builds the payload, posts it and suspends; on
 * resuming, it changes the state only if its number still equals m_submission. Error replies go
 * through failureSentence(), which prefers the sentence of a known code, then the server's own
 * text, then the bare status. State changes go through setState(), which signals only real
 * differences.
 */
#include "FeedbackService.h"

#include "DeviceIdentity.h"
#include "ServiceHosts.h"
#include "ServiceReply.h"
#include "TextUtils.h"

#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>
#include <qcoronetworkreply.h>

namespace corvinta {

namespace {

// Qt forbids deleting a reply directly in a slot of its finished() signal; deleteLater() leaves
// the deletion to the event loop.
struct ReplyDeleter
{
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// The error reply: optional "error" and "code" texts; a member of another type makes the whole
// reply undecodable (none).
struct ErrorReply
{
    std::optional<QString> error;
    std::optional<QString> code;
};

// A JSON null counts as absent, a wrong type spoils the whole reply:
// {"code":"bad_email","error":null} yields the code alone, while {"code":42} yields nothing and
// the caller falls back to the status.
std::optional<ErrorReply> decodeErrorReply(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ErrorReply reply;
    for (auto [key, field] : {std::pair{u"error", &reply.error}, std::pair{u"code", &reply.code}}) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    return reply;
}

} // namespace

FeedbackService::FeedbackService(QUrl host, Installation installation, Timings timings, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_installation(std::move(installation)), m_timings(timings),
      m_network(new QNetworkAccessManager(this))
{
}

FeedbackService::~FeedbackService() = default;

QString FeedbackService::appVersion() const
{
    return DeviceIdentity::appVersionText(m_installation.version, m_installation.buildNumber);
}

QString FeedbackService::osVersion() const
{
    return DeviceIdentity::osVersion();
}

QString FeedbackService::deviceModel() const
{
    return DeviceIdentity::deviceModel(m_installation.deviceModelPaths);
}

QString FeedbackService::rawValue(Category category)
{
    switch (category) {
    case Bug:
        return QStringLiteral("bug");
    case Feature:
        return QStringLiteral("feature");
    case General:
        return QStringLiteral("general");
    case Praise:
        return QStringLiteral("praise");
    }
    return QStringLiteral("general");
}

// An "é" written as a letter plus a combining accent is two UTF-16 units but counts as one, so
// size() would overstate the length.
int FeedbackService::characterCount(QStringView text)
{
    return int(corvinta::text::graphemeCount(text));
}

QString FeedbackService::friendly(const std::optional<QString>& code, const QString& fallback)
{
    static const QHash<QString, QString> sentences = {
        {QStringLiteral("rate_limited"),
         QStringLiteral("You just sent feedback — please wait a minute before sending another.")},
        {QStringLiteral("message_too_short"), QStringLiteral("Please write at least a few words.")},
        {QStringLiteral("message_too_long"),
         QStringLiteral("Feedback is too long. Please trim it under 8000 characters.")},
        {QStringLiteral("bad_email"), QStringLiteral("That email address looks invalid.")},
        {QStringLiteral("bad_category"), QStringLiteral("Invalid feedback category.")},
        {QStringLiteral("bad_rating"), QStringLiteral("Rating must be between 1 and 5.")},
    };
    if (code) {
        const auto it = sentences.constFind(*code);
        if (it != sentences.constEnd())
            return *it;
    }
    return fallback;
}

// With status 503, a body that is not a JSON object gives "Server returned 503.";
// {"code":"other","error":"Down"} gives "Down", since that code has no sentence here.
QString FeedbackService::failureSentence(int httpStatus, const QByteArray& body)
{
    const std::optional<ErrorReply> reply = decodeErrorReply(body);
    const QString fallback = reply && reply->error
                                 ? *reply->error
                                 : QStringLiteral("Server returned ") + QString::number(httpStatus) + u'.';
    return friendly(reply ? reply->code : std::nullopt, fallback);
}

QJsonObject FeedbackService::buildPayload(Category category, const QString& message,
                                          std::optional<int> rating,
                                          const std::optional<QString>& contactEmail) const
{
    QJsonObject payload;
    payload.insert(u"category", rawValue(category));
    payload.insert(u"message", message);
    if (rating)
        payload.insert(u"rating", *rating);
    // An address that is absent or only spaces is left out of the object, not sent as null or
    // empty text.
    if (contactEmail) {
        const QString email = contactEmail->trimmed();
        if (!email.isEmpty())
            payload.insert(u"contact_email", email);
    }
    payload.insert(u"identity", QJsonObject{{QStringLiteral("machine_id"),
                                             DeviceIdentity::machineId(m_installation.machineIdPath)},
                                            {QStringLiteral("product_slug"), QStringLiteral("corvinta")}});
    payload.insert(u"app", QJsonObject{{QStringLiteral("version"), m_installation.version.isEmpty()
                                                                       ? QStringLiteral("0.0.0")
                                                                       : m_installation.version},
                                       {QStringLiteral("build_number"), m_installation.buildNumber.isEmpty()
                                                                            ? QStringLiteral("0")
                                                                            : m_installation.buildNumber}});
    payload.insert(u"device", QJsonObject{{QStringLiteral("os_version"), osVersion()},
                                          {QStringLiteral("model"), deviceModel()},
                                          {QStringLiteral("locale"), QLocale::system().name()}});
    return payload;
}

// The parameters are taken by value so that the coroutine owns them across its suspension;
// references could be gone by the time it resumes.
QCoro::Task<> FeedbackService::submit(Category category, QString message, std::optional<int> rating,
                                      std::optional<QString> contactEmail)
{
    // Taken before the length check, so even a refused message supersedes an earlier one in
    // flight, whose reply then cannot overwrite kTooShort.
    const int submission = beginSubmission();
    const QString trimmed = message.trimmed();
    if (characterCount(trimmed) < kMinimumMessageCharacters) {
        setState({Failed, kTooShort});
        co_return;
    }
    // canSend() refuses while this state stands, so each later exit of the newest submission must
    // replace it.
    setState({Sending, {}});
    const QJsonObject payload = buildPayload(category, trimmed, rating, contactEmail);
    const std::optional<QUrl> url = ServiceHosts::endpoint(m_host, QStringLiteral("/v1/feedback"));
    if (!url) {
        setState({Failed, kBadURL});
        co_return;
    }
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(m_timings.transferTimeoutMs);
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network->post(request, body));
    QPointer<FeedbackService> self(this);
    const ServiceReplyEnd end =
        co_await awaitServiceReply(reply.get(), kMaxReplyBytes, m_timings.overallTimeoutMs);
    // With submission 3 in flight, resetState() makes the number 4; the reply to 3 then ends here
    // and the state stays Idle.
    if (!self || submission != m_submission)
        co_return;

    // The attribute is tested, not the reply's error, because Qt also reports an error for
    // statuses such as 400, where the server did answer. It is invalid when no HTTP response
    // arrived. A timeout counts as unreachable even if a status had come in.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || end == ServiceReplyEnd::TimedOut) {
        setState({Failed, kUnreachable});
        co_return;
    }
    const int code = status.toInt();
    if (code >= 200 && code <= 299) {
        setState({Sent, {}});
        co_return;
    }
    // An oversized body is passed on as empty, which does not parse, so the sentence names only
    // the status.
    setState(
        {Failed, failureSentence(code, end == ServiceReplyEnd::TooLarge ? QByteArray() : reply->readAll())});
}

// QCoro tasks start at once and keep running after the returned Task is destroyed, so the result
// can be ignored here.
int FeedbackService::send(Category category, const QString& message, int rating, const QString& email)
{
    submit(category, message, rating == 0 ? std::nullopt : std::optional<int>(rating),
           email.isEmpty() ? std::nullopt : std::optional<QString>(email));
    // submit() has begun its submission before its first suspension.
    return m_submission;
}

// Applies the same trimming and minimum as submit(), so the form and the service agree: "  ok!  "
// counts 3 and is refused.
bool FeedbackService::canSend(const QString& message) const
{
    return m_state.kind != Sending && characterCount(message.trimmed()) >= kMinimumMessageCharacters;
}

// The number moves first, so a pending reply is already stale when the state becomes Idle.
void FeedbackService::resetState()
{
    beginSubmission();
    setState({});
}

int FeedbackService::beginSubmission()
{
    ++m_submission;
    Q_EMIT submissionChanged();
    return m_submission;
}

// Two refusals in a row give equal states and no second stateChanged(); submissionChanged() still
// tells them apart.
void FeedbackService::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

} // namespace corvinta
