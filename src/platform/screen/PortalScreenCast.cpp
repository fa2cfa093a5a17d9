/*
 * Negotiates a screen-cast session with the desktop portal over D-Bus and turns the grant into a
 * running PipeWire stream. The outcome of a portal request comes as a separate Response signal, so
 * portalRequest() pairs each call with a waiter that is already listening. open() lets one
 * openNow() run at a time; that one goes from session to source choice to start to PipeWire
 * connection, and has to close the session itself when a later step fails, until a PortalStream
 * takes it over. The restore token, its kind of source and the denied flag live in the settings,
 * from which access() is worked out. The object may be destroyed during a co_await, so the
 * coroutines check a QPointer before they touch members again.
 */
#include "PortalScreenCast.h"

#include "Log.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <functional>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorofuture.h>

namespace corvinta {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObjectPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Response codes of a portal request. Only these two are told apart; another code is handled as a
// refusal.
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;
// Unsigned on purpose: QtDBus sends a uint as type "u", while a plain int would go out as "i" and
// not match the option's type.
constexpr uint kCursorHidden = 1;
constexpr uint kPersistUntilRevoked = 2;

void log(const QString& text)
{
    logLine(u"ScreenCast", text);
}

// A property of the ScreenCast interface; none without a portal. The calling thread goes on
// with its events meanwhile.
QCoro::Task<std::optional<QVariant>> screenCastPropertyLater(QDBusConnection bus, QString name)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kObjectPath, kProperties, QStringLiteral("Get"));
    get << kScreenCast << name;
    // The limit is 30 seconds. A timeout arrives as an error message, so it ends in the same
    // "none" as a missing portal.
    QDBusPendingCall pending = bus.asyncCall(get, 30000);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    // Properties.Get wraps its value in a D-Bus variant, which has to be unwrapped before callers
    // can use toUInt() on it.
    co_return reply.arguments().first().value<QDBusVariant>().variant();
}

} // namespace

// Receives one portal request's Response, or notices that the portal went away meanwhile.
class PortalRequestWaiter : public QObject
{
    Q_OBJECT
public:
    PortalRequestWaiter(QDBusConnection bus, const QString& path)
        : m_bus(std::move(bus)), m_watcher(kService, m_bus)
    {
        // The promise has to be started before listening begins, since a Response or the portal's
        // exit may finish it from then on.
        m_promise.start();
        listen(path);
        m_watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                         [this] { finish(std::nullopt, {}); });
    }
    ~PortalRequestWaiter() override
    {
        // One disconnect for each path listened to, with the same arguments as in listen().
        for (const QString& path : m_paths)
            m_bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), this,
                             SLOT(handleResponse(uint, QVariantMap)));
    }
    void listen(const QString& path)
    {
        // The path a portal returns is normally the one predicted before the call. Connecting it
        // again would register the same slot twice.
        if (m_paths.contains(path))
            return;
        m_paths.append(path);
        m_bus.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                      SLOT(handleResponse(uint, QVariantMap)));
    }
    QFuture<void> answered() { return m_promise.future(); }
    std::optional<uint> response;
    QVariantMap results;

public Q_SLOTS:
    void handleResponse(uint code, const QVariantMap& values) { finish(code, values); }

private:
    void finish(std::optional<uint> code, const QVariantMap& values)
    {
        // The first outcome wins: a portal that exits after answering does not overwrite the
        // answer, and the promise is finished once.
        if (m_promise.future().isFinished())
            return;
        // Both fields are filled before the promise finishes, because the waiting coroutine reads
        // them as soon as it goes on.
        response = code;
        results = values;
        m_promise.finish();
    }

    // Has to stay declared above m_watcher: members are initialised in this order, and the watcher
    // is built from m_bus.
    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QStringList m_paths;
    QPromise<void> m_promise;
};

// Calls the portal's Closed handler of one session.
class PortalSessionWatcher : public QObject
{
    Q_OBJECT
public:
    // A QObject is needed here because QtDBus delivers the signal to a slot looked up by name. The
    // callback runs on the thread this object lives on.
    explicit PortalSessionWatcher(std::function<void()> onClosed) : m_onClosed(std::move(onClosed)) {}

public Q_SLOTS:
    void handleClosed(const QVariantMap&) { m_onClosed(); }

private:
    std::function<void()> m_onClosed;
};

namespace {

// A refusal by the portal has a response but an empty error, so callers look at the response first
// and supply their own text when the error is empty.
struct RequestAnswer
{
    std::optional<uint> response; // none: the call failed or the portal went away
    QVariantMap results;
    QString error;
};

// Calls `method` of the ScreenCast interface with `arguments` (the options last, holding
// `token` as their handle_token) and waits for the request's Response.
QCoro::Task<RequestAnswer> portalRequest(QDBusConnection bus, QString method, QVariantList arguments,
                                         QString token)
{
    // The request's path is known before the call, so its answer cannot come before we listen.
    QString sender = bus.baseService().mid(1);
    // Follows the portal's rule for request paths. With the bus name ":1.42" and the token
    // "corvinta4242_7", the sender becomes "1_42" and the path ends in
    // "/request/1_42/corvinta4242_7".
    sender.replace(u'.', u'_');
    auto waiter = std::make_unique<PortalRequestWaiter>(bus, kObjectPath + QStringLiteral("/request/") +
                                                                 sender + u'/' + token);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObjectPath, kScreenCast, method);
    call.setArguments(arguments);
    // The default timeout covers only the method's reply, which comes before the user has chosen
    // anything. The wait for the Response below has no limit, so a chooser may stay open as long
    // as the user likes.
    QDBusPendingCall pending = bus.asyncCall(call, -1);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        co_return RequestAnswer{std::nullopt, {}, method + QStringLiteral(": ") + reply.errorMessage()};
    }
    // An older portal names the request itself.
    if (!reply.arguments().isEmpty())
        waiter->listen(reply.arguments().first().value<QDBusObjectPath>().path());
    // A Response that came in while the reply was awaited has already finished this future, so the
    // wait ends at once and nothing is lost.
    QFuture<void> answered = waiter->answered();
    co_await answered;
    // Without a code, the waiter was finished by the portal leaving the bus.
    if (!waiter->response)
        co_return RequestAnswer{std::nullopt, {}, method + QStringLiteral(": the desktop portal went away")};
    co_return RequestAnswer{waiter->response, waiter->results, {}};
}

// `found` tells a grant from none, so no node id has to be reserved for "nothing granted".
struct GrantedStream
{
    quint32 nodeId = 0;
    bool found = false;
};

// The first stream of a Start response's "streams" (a(ua{sv})).
GrantedStream firstStream(const QVariant& streams)
{
    GrantedStream granted;
    // A response without "streams" gives an invalid variant and so an empty argument, whose type
    // is not an array; the result is then "not found".
    const QDBusArgument argument = streams.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType)
        return granted;
    argument.beginArray();
    // The array is read to its end although only the first entry counts: with nodes 57 and 58 the
    // result is 57. Each structure must be read in full before the next one can begin.
    while (!argument.atEnd()) {
        quint32 node = 0;
        QVariantMap properties;
        argument.beginStructure();
        argument >> node >> properties;
        argument.endStructure();
        if (!granted.found) {
            granted.nodeId = node;
            granted.found = true;
        }
    }
    argument.endArray();
    return granted;
}

// Sends Close without waiting for the reply, so it also suits destructors and coroutines whose
// owner is gone. An empty path means there is no session to close.
void closeSession(const QDBusConnection& bus, const QString& sessionPath)
{
    if (sessionPath.isEmpty())
        return;
    bus.asyncCall(QDBusMessage::createMethodCall(kService, sessionPath, kSession, QStringLiteral("Close")));
}

} // namespace

// --- PortalStream --------------------------------------------------------------------------

PortalStream::PortalStream(std::shared_ptr<PipeWireFrameStream> frames, QDBusConnection bus,
                           QString sessionPath)
    : m_frames(std::move(frames)), m_bus(std::move(bus)), m_sessionPath(std::move(sessionPath))
{
    // The desktop (or its sharing indicator) closed the session: the stream is over too. The
    // watcher may outlive this object by a queued signal, so it holds nothing of it.
    QPointer<PipeWireFrameStream> frameStream(m_frames.get());
    // The flag is shared with this object and is set before the frames are closed, so a later
    // close() knows that the portal's session is already gone and sends no Close for it.
    auto* watcher = new PortalSessionWatcher([closed = m_sessionClosed, frameStream] {
        *closed = true;
        if (frameStream)
            frameStream->close();
    });
    m_closedWatcher.reset(watcher);
    m_bus.connect(kService, m_sessionPath, kSession, QStringLiteral("Closed"), watcher,
                  SLOT(handleClosed(QVariantMap)));
}

PortalStream::~PortalStream()
{
    // Closing comes first, while the frames and the session path are still there. The signal is
    // then disconnected before the watcher is given up, since disconnecting needs its pointer.
    close();
    if (m_closedWatcher) {
        m_bus.disconnect(kService, m_sessionPath, kSession, QStringLiteral("Closed"), m_closedWatcher.get(),
                         SLOT(handleClosed(QVariantMap)));
        // The last holder may be a worker thread: the watcher goes on its own thread.
        m_closedWatcher.release()->deleteLater();
    }
}

void PortalStream::close()
{
    // May be called repeatedly and from the destructor. The exchange lets one Close through: the
    // first call finds false and sends it, while a second call, or one after the portal's own
    // Closed signal, finds true and sends nothing.
    m_frames->close();
    if (!m_sessionClosed->exchange(true))
        closeSession(m_bus, m_sessionPath);
}

// --- PortalScreenCast ----------------------------------------------------------------------

PortalScreenCast::PortalScreenCast(SettingsStore& settings, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_settings(settings), m_bus(std::move(bus))
{
}

PortalScreenCast::~PortalScreenCast() = default;

// Only the presence of a version counts, not its value. An error or a timeout reads as "not
// available".
QCoro::Task<bool> PortalScreenCast::isAvailable() const
{
    QCoro::Task<std::optional<QVariant>> reading = screenCastPropertyLater(m_bus, QStringLiteral("version"));
    co_return (co_await std::move(reading)).has_value();
}

// Gives 0 when the portal does not answer, the same as a portal that offers no kind of source.
QCoro::Task<quint32> PortalScreenCast::availableSourceTypes() const
{
    QCoro::Task<std::optional<QVariant>> reading =
        screenCastPropertyLater(m_bus, QStringLiteral("AvailableSourceTypes"));
    const std::optional<QVariant> types = co_await std::move(reading);
    co_return types ? types->toUInt() : 0u;
}

PortalScreenCast::Access PortalScreenCast::access() const
{
    // The last answer counts: a cancelled chooser, even while a grant of another kind is kept.
    if (m_settings.value(deniedKey).toBool())
        return Access::Denied;
    return hasRestoreToken() ? Access::Granted : Access::NotDetermined;
}

// Tells of a token for either kind of source. openNow() compares the kind itself before it uses
// the token.
bool PortalScreenCast::hasRestoreToken() const
{
    return !m_settings.value(restoreTokenKey).toString().isEmpty();
}

void PortalScreenCast::forgetGrant()
{
    // The access is compared before and after all three removals, so listeners get at most one
    // signal. Only the local settings are cleared; the portal is not told.
    const Access before = access();
    m_settings.remove(restoreTokenKey);
    m_settings.remove(restoreSourceKey);
    m_settings.remove(deniedKey);
    if (access() != before)
        Q_EMIT accessChanged();
}

// The token and its kind of source are written and removed together, because openNow() offers the
// token only for the kind stored with it. This does not lift a denial: access() stays Denied until
// setDenied(false).
void PortalScreenCast::setToken(const QString& token, PortalSource source)
{
    const Access before = access();
    if (token.isEmpty()) {
        m_settings.remove(restoreTokenKey);
        m_settings.remove(restoreSourceKey);
    } else {
        m_settings.setValue(restoreTokenKey, token);
        m_settings.setValue(restoreSourceKey, quint32(source));
    }
    if (access() != before)
        Q_EMIT accessChanged();
}

// The denial is kept in the settings and so outlasts the process. It does not block open(), which
// asks the portal again and clears it on success.
void PortalScreenCast::setDenied(bool denied)
{
    const Access before = access();
    if (denied)
        m_settings.setValue(deniedKey, true);
    else
        m_settings.remove(deniedKey);
    if (access() != before)
        Q_EMIT accessChanged();
}

QCoro::Task<PortalScreenCast::Opened> PortalScreenCast::open(PortalSource source)
{
    QPointer<PortalScreenCast> self(this);
    // One conversation with the portal at a time: each restore token serves one session.
    while (self && self->m_busy) {
        // A waiter for the running conversation. One openFinished wakes all waiting calls; the
        // first to go on sets m_busy again and the rest go round the loop once more, which is why
        // it is a loop and not a single check.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        // Lives for one round of the loop, so the connection goes away with it and waiters do not
        // pile up on the signal.
        QObject context;
        QObject::connect(self.data(), &PortalScreenCast::openFinished, &context, [promise] {
            if (!promise->future().isFinished())
                promise->finish();
        });
        QFuture<void> finished = promise->future();
        co_await finished;
    }
    if (!self)
        co_return Opened{nullptr, false, QStringLiteral("closed")};
    // No co_await lies between the last check of m_busy and this line, so two calls cannot both
    // get through.
    self->m_busy = true;
    QCoro::Task<Opened> opening = self->openNow(source);
    Opened opened = co_await std::move(opening);
    // Refusals and a cancelled chooser come back through here as well, so the next waiting call
    // gets its turn whatever the outcome.
    if (self) {
        self->m_busy = false;
        Q_EMIT self->openFinished();
    }
    co_return opened;
}

QCoro::Task<PortalScreenCast::Opened> PortalScreenCast::openNow(PortalSource source)
{
    QPointer<PortalScreenCast> self(this);
    // A copy, because the session may have to be closed after this object is gone.
    const QDBusConnection bus = m_bus;
    QCoro::Task<std::optional<QVariant>> reading = screenCastPropertyLater(bus, QStringLiteral("version"));
    const std::optional<QVariant> version = co_await std::move(reading);
    if (!self)
        co_return Opened{nullptr, false, QStringLiteral("closed")};
    if (!version)
        co_return Opened{nullptr, false, QStringLiteral("no desktop portal offers screen casting")};
    // Persistence came with version 4 of the interface. With version 3, for example, neither
    // persist_mode nor a saved token is sent.
    const bool persists = version->toUInt() >= 4;
    QCoro::Task<std::optional<QVariant>> readingModes =
        screenCastPropertyLater(bus, QStringLiteral("AvailableCursorModes"));
    // Without an answer this is 0, and the cursor option is left out below.
    const quint32 cursorModes = (co_await std::move(readingModes)).value_or(0u).toUInt();
    if (!self)
        co_return Opened{nullptr, false, QStringLiteral("closed")};
    const QString prefix =
        QStringLiteral("corvinta") + QString::number(QCoreApplication::applicationPid()) + u'_';
    // Uses this object's counter, so it may be called only after `self` has been checked. The
    // process id and the rising number keep request paths apart: process 4242 with the counter at
    // 6 gets "corvinta4242_7".
    auto nextToken = [&] { return prefix + QString::number(++m_tokenCounter); };

    // 1. The session.
    const QString createToken = nextToken();
    // Two tokens are needed: one names the request, the other the session. The first is kept in a
    // variable because portalRequest() must predict the path from the very token sent in the
    // options.
    QVariantMap createOptions{{QStringLiteral("handle_token"), createToken},
                              {QStringLiteral("session_handle_token"), nextToken()}};
    QCoro::Task<RequestAnswer> creating =
        portalRequest(bus, QStringLiteral("CreateSession"), {createOptions}, createToken);
    const RequestAnswer created = co_await std::move(creating);
    if (!self)
        co_return Opened{nullptr, false, QStringLiteral("closed")};
    // No session was granted, so there is nothing to close on this way out.
    if (!created.response || *created.response != kResponseSuccess)
        co_return Opened{nullptr, false,
                         created.error.isEmpty() ? QStringLiteral("the portal refused a session")
                                                 : created.error};
    // The handle arrives as a string, but later calls must send it as an object path, hence both
    // forms.
    const QString sessionPath = created.results.value(QStringLiteral("session_handle")).toString();
    const QDBusObjectPath session(sessionPath);

    // 2. What to share: one source of the asked kind, without the pointer, kept until revoked.
    const QString selectToken = nextToken();
    QVariantMap selectOptions{{QStringLiteral("handle_token"), selectToken},
                              {QStringLiteral("types"), quint32(source)},
                              {QStringLiteral("multiple"), false}};
    // The modes are a bit mask, and a mode the portal does not list must not be asked for. With 7
    // the hidden cursor is requested (7 & 1 = 1); with 6 the option is left out and the portal's
    // default applies.
    if (cursorModes & kCursorHidden)
        selectOptions.insert(QStringLiteral("cursor_mode"), kCursorHidden);
    // A token of another kind of source would restore that one: the chooser asks instead.
    const QString restoreToken = m_settings.value(restoreSourceKey).toUInt() == quint32(source)
                                     ? m_settings.value(restoreTokenKey).toString()
                                     : QString();
    if (persists) {
        selectOptions.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        if (!restoreToken.isEmpty())
            selectOptions.insert(QStringLiteral("restore_token"), restoreToken);
    }
    QCoro::Task<RequestAnswer> selecting = portalRequest(
        bus, QStringLiteral("SelectSources"), {QVariant::fromValue(session), selectOptions}, selectToken);
    const RequestAnswer selected = co_await std::move(selecting);
    // From here on a session exists, so failures close it. That works even when this object is
    // gone, since the bus and the path are local.
    if (!self || !selected.response || *selected.response != kResponseSuccess) {
        closeSession(bus, sessionPath);
        co_return Opened{nullptr, false,
                         selected.error.isEmpty() ? QStringLiteral("the portal refused the source")
                                                  : selected.error};
    }

    // 3. The desktop's chooser, unless the token restores the earlier choice.
    const QString startToken = nextToken();
    QVariantMap startOptions{{QStringLiteral("handle_token"), startToken}};
    QCoro::Task<RequestAnswer> starting = portalRequest(
        bus, QStringLiteral("Start"), {QVariant::fromValue(session), QString(), startOptions}, startToken);
    const RequestAnswer started = co_await std::move(starting);
    if (!self) {
        closeSession(bus, sessionPath);
        co_return Opened{nullptr, false, QStringLiteral("closed")};
    }
    if (started.response && *started.response == kResponseCancelled) {
        closeSession(bus, sessionPath);
        // A chooser was shown, so the kept token (if any) no longer restores anything.
        if (!restoreToken.isEmpty())
            self->setToken(QString(), source);
        // A token for another kind of source is still kept at this point; the flag alone makes
        // access() say Denied.
        self->setDenied(true);
        log(QStringLiteral("The screen chooser was cancelled"));
        co_return Opened{nullptr, true, {}};
    }
    // Can be read before the response is checked: a failed call has empty results, which give "not
    // found". A failure here, unlike a cancelled chooser, leaves the token and the denied flag as
    // they were.
    const GrantedStream granted = firstStream(started.results.value(QStringLiteral("streams")));
    if (!started.response || *started.response != kResponseSuccess || !granted.found) {
        closeSession(bus, sessionPath);
        co_return Opened{nullptr, false,
                         started.error.isEmpty() ? QStringLiteral("the portal granted no stream")
                                                 : started.error};
    }
    // Each start hands out a new token and retires the one it was given.
    self->setToken(started.results.value(QStringLiteral("restore_token")).toString(), source);
    // Comes after the token is stored, so that leaving Denied with a new token is one change:
    // Denied stays while the token is saved, then becomes Granted. The other way round, listeners
    // could see NotDetermined in between.
    self->setDenied(false);

    // 4. The PipeWire connection that carries the stream.
    QDBusMessage remoteCall = QDBusMessage::createMethodCall(kService, kObjectPath, kScreenCast,
                                                             QStringLiteral("OpenPipeWireRemote"));
    remoteCall << QVariant::fromValue(session) << QVariantMap();
    QDBusPendingCall remotePending = bus.asyncCall(remoteCall);
    // Only locals are used after this wait, so `self` needs no further check. The grant is already
    // stored and stays so even if the connection fails.
    const QDBusMessage remote = co_await remotePending;
    if (remote.type() != QDBusMessage::ReplyMessage || remote.arguments().isEmpty()) {
        closeSession(bus, sessionPath);
        co_return Opened{nullptr, false, QStringLiteral("OpenPipeWireRemote: ") + remote.errorMessage()};
    }
    // Owns the received descriptor and closes it at the end of this coroutine; the stream works on
    // its own duplicate.
    const QDBusUnixFileDescriptor fd = remote.arguments().first().value<QDBusUnixFileDescriptor>();
    std::shared_ptr<PipeWireFrameStream> frames =
        PipeWireFrameStream::open(fd.fileDescriptor(), granted.nodeId);
    // A failed connection shows as a stream that has already ended, not as a null pointer. Passing
    // this check does not mean that a first frame has arrived.
    if (frames->hasEnded()) {
        closeSession(bus, sessionPath);
        co_return Opened{nullptr, false, frames->endReason()};
    }
    // From here the PortalStream is responsible for closing the session, in close() or at the
    // latest in its destructor.
    co_return Opened{std::make_shared<PortalStream>(std::move(frames), bus, sessionPath), false, {}};
}

} // namespace corvinta

#include "PortalScreenCast.moc"
