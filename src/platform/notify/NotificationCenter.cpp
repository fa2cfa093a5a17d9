/*
 * Shows desktop notifications through the org.freedesktop.Notifications D-Bus service and maps its
 * signals back to the application's own identifiers. A request waits in m_pending on its timer;
 * deliver() then filters it, withCapabilities() holds it until the service's features are known,
 * and send() makes the Notify call. The reply brings the server id, kept in m_shown. Until then
 * m_sending counts the call and m_early keeps signals that overtook it. Bus calls are
 * asynchronous, so state may change between a call and its reply. The maps have no lock: methods
 * that change them from outside requeue themselves onto the object's thread.
 */
#include "NotificationCenter.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace corvinta {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// Addresses the bus daemon itself, which can answer questions about the service even when the
// service is not running.
QDBusMessage busCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}
} // namespace

// The signals are connected before anything can be sent. SLOT() matches by text at run time, so
// the slots' names and parameter types must stay in step with these strings.
NotificationCenter::NotificationCenter(QDBusConnection bus, QString applicationName, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_applicationName(std::move(applicationName))
{
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    watchService();
}

NotificationCenter::~NotificationCenter() = default;

bool NotificationCenter::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

// Replaces the whole set; of two categories with the same identifier the later one stays. They are
// looked up when a notification is sent and again when an action comes back, so a change also
// affects notifications already on screen.
void NotificationCenter::setCategories(const QList<NotificationCategory>& categories)
{
    if (!onOwnThread()) {
        // The lambda holds copies, because it runs after the caller's references may be gone.
        QMetaObject::invokeMethod(
            this, [this, categories] { setCategories(categories); }, Qt::QueuedConnection);
        return;
    }
    m_categories.clear();
    for (const NotificationCategory& category : categories)
        m_categories.insert(category.identifier, category);
}

void NotificationCenter::add(const NotificationRequest& request,
                             std::function<void(const QString&)> completion)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, request, completion] { add(request, completion); }, Qt::QueuedConnection);
        return;
    }
    // A newer request with the same identifier replaces a pending one; the older one's
    // completion is not called (it was never handed to the service).
    auto existing = m_pending.find(request.identifier);
    if (existing != m_pending.end()) {
        // Deleting the timer also stops it, so the old timeout cannot deliver the new request
        // early.
        delete existing->timer;
        m_pending.erase(existing);
    }
    Pending pending{request, std::move(completion), new QTimer(this)};
    pending.timer->setSingleShot(true);
    const QString identifier = request.identifier;
    // The timer remembers the identifier, not an iterator, since the map may change before it
    // fires.
    connect(pending.timer, &QTimer::timeout, this, [this, identifier] { deliver(identifier); });
    // A negative delay counts as 0. Even then delivery waits for the event loop, so add() returns
    // first.
    pending.timer->start(std::max(0, request.delayMs));
    m_pending.insert(identifier, std::move(pending));
}

// Runs when a request's timer fires. The entry is taken out of m_pending before the filter or the
// completion is called, so either may add the same identifier again without disturbing this one.
void NotificationCenter::deliver(const QString& identifier)
{
    auto it = m_pending.find(identifier);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(*it);
    m_pending.erase(it);
    // This runs inside the timer's own timeout signal, so the timer must not be deleted on the
    // spot.
    pending.timer->deleteLater();
    NotificationRequest request = pending.request;
    auto completion = std::move(pending.completion);
    // A request the filter turns down is not an error: its completion gets the empty text that
    // also means success.
    if (m_presentationFilter && !m_presentationFilter(request)) {
        if (completion)
            completion(QString());
        return;
    }
    withCapabilities([this, request, completion] { send(request, completion); });
}

// Runs next at once when the capabilities are known, otherwise queues it. One GetCapabilities call
// serves everyone waiting: three requests arriving while it is out lead to one call and then three
// sends in order.
void NotificationCenter::withCapabilities(std::function<void()> next)
{
    if (m_capabilities) {
        next();
        return;
    }
    m_waitingForCapabilities.append(std::move(next));
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(methodCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        QDBusPendingReply<QStringList> reply = *call;
        m_askingCapabilities = false;
        // Without an answer the service is unreachable; the sends that follow report that.
        // The list is asked for again next time.
        if (reply.isValid())
            m_capabilities = reply.value();
        // The queue is emptied before the loop, so a callback that queues more does not change the
        // list being walked.
        const auto waiting = std::exchange(m_waitingForCapabilities, {});
        const bool known = m_capabilities.has_value();
        // An empty list stands in while the waiting sends run, so that they and any nested request
        // go ahead instead of asking again. It is reset afterwards, which makes the next request
        // ask anew.
        if (!known)
            m_capabilities = QStringList();
        for (const auto& next : waiting)
            next();
        if (!known)
            m_capabilities.reset();
    });
}

void NotificationCenter::send(NotificationRequest request, std::function<void(const QString&)> completion)
{
    // The protocol wants a flat list of key and title in turn: the default action plus two from
    // the category make six strings.
    QStringList actions;
    // The body click comes back as the default action.
    actions << defaultActionIdentifier() << QString();
    const auto category = m_categories.constFind(request.categoryIdentifier);
    if (!request.categoryIdentifier.isEmpty() && category != m_categories.constEnd()) {
        for (const NotificationAction& action : category->actions)
            actions << action.identifier << action.title;
    }
    // The installed desktop entry names the sender and its icon in the notification list.
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("corvinta")}};
    if (!request.playsSound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    // A service with body markup parses the text, so characters such as an ampersand are escaped.
    // One without it would show the escapes literally, so it gets the text as it is.
    const bool markup = m_capabilities && m_capabilities->contains(QStringLiteral("body-markup"));
    const QString body = markup ? request.body.toHtmlEscaped() : request.body;
    // An identifier not on screen yields id 0, which asks the service for a new notification; any
    // other id is replaced in place.
    const uint replaces = m_shown.value(request.identifier).serverId;

    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    // The -1 leaves the display time to the service.
    call << m_applicationName << replaces << QStringLiteral("corvinta") << request.title << body << actions
         << hints << int(-1);
    const QString identifier = request.identifier;
    const QString categoryIdentifier = request.categoryIdentifier;
    // A count, not a flag, because the same identifier can be sent again before the first reply
    // arrives.
    ++m_sending[identifier];
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, categoryIdentifier, completion](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<uint> reply = *finished;
                // The entry goes at zero, so contains() means that a send is still on its way.
                if (--m_sending[identifier] <= 0)
                    m_sending.remove(identifier);
                if (!reply.isValid()) {
                    // A wish to close is kept while another send of this identifier could still
                    // succeed.
                    if (!m_sending.contains(identifier))
                        m_closeWhenShown.remove(identifier);
                    dropStrayEarlySignals();
                    if (completion)
                        completion(reply.error().message().isEmpty() ? reply.error().name()
                                                                     : reply.error().message());
                    return;
                }
                const uint serverId = reply.value();
                const Shown previous = m_shown.value(identifier);
                // Two sends that overlap can both ask for a new notification. If the first came
                // back as 7 and this one as 9, then 7 is closed and 9 is kept.
                if (previous.serverId != 0 && previous.serverId != serverId) {
                    QDBusMessage close = methodCall(QStringLiteral("CloseNotification"));
                    close << previous.serverId;
                    m_bus.asyncCall(close);
                }
                // Recorded before the completion and the replay, since both may look up or remove
                // this identifier.
                m_shown.insert(identifier, Shown{serverId, categoryIdentifier});
                if (completion)
                    completion(QString());
                replayEarlySignals(identifier, serverId);
                // Closing waits for the last send in flight. By then m_sending no longer has the
                // identifier, so removeDelivered() does not note the wish again.
                if (m_closeWhenShown.contains(identifier) && !m_sending.contains(identifier)) {
                    m_closeWhenShown.remove(identifier);
                    removeDelivered({identifier});
                }
            });
}

// Drops requests whose timer has not fired; their completions are not called. Identifiers that are
// not pending are passed over.
void NotificationCenter::removePending(const QStringList& identifiers)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, identifiers] { removePending(identifiers); }, Qt::QueuedConnection);
        return;
    }
    for (const QString& identifier : identifiers) {
        auto it = m_pending.find(identifier);
        if (it == m_pending.end())
            continue;
        delete it->timer;
        m_pending.erase(it);
    }
}

void NotificationCenter::removeDelivered(const QStringList& identifiers)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(
            this, [this, identifiers] { removeDelivered(identifiers); }, Qt::QueuedConnection);
        return;
    }
    for (const QString& identifier : identifiers) {
        // A show still on its way is closed as soon as the service names its id.
        if (m_sending.contains(identifier))
            m_closeWhenShown.insert(identifier);
        // Looked up even when a send is in flight: an update may be on its way while the earlier
        // version is still on screen.
        auto it = m_shown.find(identifier);
        if (it == m_shown.end())
            continue;
        QDBusMessage close = methodCall(QStringLiteral("CloseNotification"));
        close << it->serverId;
        m_bus.asyncCall(close);
        // Forgotten at once, without waiting for the service's closed signal, which then finds no
        // entry here.
        m_shown.erase(it);
    }
}

QStringList NotificationCenter::pendingIdentifiers() const
{
    return m_pending.keys();
}

// Lists what the service has confirmed; a notification whose reply is still due is not among them.
QStringList NotificationCenter::deliveredIdentifiers() const
{
    return m_shown.keys();
}

// The default action opens the application unless the category lists an action under the same
// identifier, whose own setting then decides. Other keys open it only if their action says so.
// actionInvoked goes out before activationRequested.
void NotificationCenter::reportAction(const QString& identifier, const Shown& shown, const QString& actionKey)
{
    bool opens = actionKey == defaultActionIdentifier();
    const auto category = m_categories.constFind(shown.categoryIdentifier);
    if (category != m_categories.constEnd()) {
        for (const NotificationAction& action : category->actions) {
            if (action.identifier == actionKey)
                opens = action.opensApplication;
        }
    }
    Q_EMIT actionInvoked(identifier, actionKey);
    if (opens)
        Q_EMIT activationRequested();
}

void NotificationCenter::onActionInvoked(uint serverId, const QString& actionKey)
{
    // The service tells every client; only our own notifications count.
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (it->serverId != serverId)
            continue;
        const QString identifier = it.key();
        // A copy, because handlers of the signals may change m_shown. For the same reason the loop
        // ends here and does not touch the iterator again.
        const Shown shown = *it;
        reportAction(identifier, shown, actionKey);
        return;
    }
    // An unknown id may belong to a Notify call whose reply has not arrived, so it is kept while
    // any send is open.
    if (!m_sending.isEmpty())
        m_early.append({serverId, actionKey});
}

void NotificationCenter::onNotificationClosed(uint serverId, uint /*reason*/)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it->serverId == serverId) {
            m_shown.erase(it);
            return;
        }
    }
    // An early entry without an action key stands for a close.
    if (!m_sending.isEmpty())
        m_early.append({serverId, std::nullopt});
}

// Applies the signals that arrived before the reply named their id. They are moved out of m_early
// first, because handlers run below may change that list. Actions are reported before a close
// takes effect, so a click that also closed the notification is not lost.
void NotificationCenter::replayEarlySignals(const QString& identifier, uint serverId)
{
    QList<EarlySignal> mine;
    for (auto it = m_early.begin(); it != m_early.end();) {
        if (it->serverId == serverId) {
            mine.append(*it);
            it = m_early.erase(it);
        } else {
            ++it;
        }
    }
    dropStrayEarlySignals();
    if (mine.isEmpty())
        return;
    const Shown shown = m_shown.value(identifier);
    for (const EarlySignal& signal : std::as_const(mine))
        if (signal.actionKey)
            reportAction(identifier, shown, *signal.actionKey);
    const bool closed =
        std::any_of(mine.cbegin(), mine.cend(), [](const EarlySignal& s) { return !s.actionKey; });
    // The handlers of the actions may have shown or closed it again meanwhile.
    if (closed && m_shown.value(identifier).serverId == serverId)
        m_shown.remove(identifier);
}

void NotificationCenter::dropStrayEarlySignals()
{
    // With no reply outstanding, the remaining early signals cannot be matched to a notification
    // of ours.
    if (m_sending.isEmpty())
        m_early.clear();
}

// --- the service on the bus ----------------------------------------------------------------

void NotificationCenter::watchService()
{
    // Without a bus there is nothing to watch or ask.
    if (!m_bus.isConnected()) {
        setServiceState(ServiceState::absent);
        return;
    }
    auto* watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                // Marks answers to questions asked before this change as outdated.
                ++m_serviceChanges;
                if (!oldOwner.isEmpty()) {
                    // The notifications it showed went with it, and a new one may offer other
                    // things.
                    m_shown.clear();
                    m_capabilities.reset();
                }
                if (!newOwner.isEmpty()) {
                    setServiceState(ServiceState::present);
                    return;
                }
                // It may still be started on demand.
                askWhetherServiceIsThere();
            });
    askWhetherServiceIsThere();
}

// Asks first whether the service is running, then whether the bus could start it on demand; either
// makes it present. A failed first answer leads on to the second question, and a failed second one
// counts as absent.
void NotificationCenter::askWhetherServiceIsThere()
{
    const quint64 asked = m_serviceChanges;
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << kService;
    auto* ownerCall = new QDBusPendingCallWatcher(m_bus.asyncCall(hasOwner), this);
    connect(ownerCall, &QDBusPendingCallWatcher::finished, this,
            [this, asked](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<bool> owned = *call;
                // If the question was asked at count 3 and an owner change has since made it 4,
                // the answer describes the old situation and is dropped.
                if (asked != m_serviceChanges)
                    return;
                if (owned.isValid() && owned.value()) {
                    setServiceState(ServiceState::present);
                    return;
                }
                auto* activatableCall = new QDBusPendingCallWatcher(
                    m_bus.asyncCall(busCall(QStringLiteral("ListActivatableNames"))), this);
                connect(activatableCall, &QDBusPendingCallWatcher::finished, this,
                        [this, asked](QDBusPendingCallWatcher* listed) {
                            listed->deleteLater();
                            const QDBusPendingReply<QStringList> names = *listed;
                            if (asked != m_serviceChanges)
                                return;
                            setServiceState(names.isValid() && names.value().contains(kService)
                                                ? ServiceState::present
                                                : ServiceState::absent);
                        });
            });
}

// Signals real changes only, and stores the state first so that handlers read the new value.
void NotificationCenter::setServiceState(ServiceState state)
{
    if (m_serviceState == state)
        return;
    m_serviceState = state;
    Q_EMIT serviceStateChanged();
}

} // namespace corvinta
