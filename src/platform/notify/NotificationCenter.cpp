#include "NotificationCenter.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace corvinta {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}
} // namespace

NotificationCenter::NotificationCenter(QDBusConnection bus, QString applicationName, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_applicationName(std::move(applicationName))
{
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

NotificationCenter::~NotificationCenter() = default;

bool NotificationCenter::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

void NotificationCenter::setCategories(const QList<NotificationCategory>& categories)
{
    if (!onOwnThread()) {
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
        delete existing->timer;
        m_pending.erase(existing);
    }
    Pending pending{request, std::move(completion), new QTimer(this)};
    pending.timer->setSingleShot(true);
    const QString identifier = request.identifier;
    connect(pending.timer, &QTimer::timeout, this, [this, identifier] { deliver(identifier); });
    pending.timer->start(std::max(0, request.delayMs));
    m_pending.insert(identifier, std::move(pending));
}

void NotificationCenter::deliver(const QString& identifier)
{
    auto it = m_pending.find(identifier);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(*it);
    m_pending.erase(it);
    pending.timer->deleteLater();
    NotificationRequest request = pending.request;
    auto completion = std::move(pending.completion);
    if (m_presentationFilter && !m_presentationFilter(request)) {
        if (completion)
            completion(QString());
        return;
    }
    withCapabilities([this, request, completion] { send(request, completion); });
}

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
        const auto waiting = std::exchange(m_waitingForCapabilities, {});
        const bool known = m_capabilities.has_value();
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
    const bool markup = m_capabilities && m_capabilities->contains(QStringLiteral("body-markup"));
    const QString body = markup ? request.body.toHtmlEscaped() : request.body;
    const uint replaces = m_shown.value(request.identifier).serverId;

    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    call << m_applicationName << replaces << QStringLiteral("corvinta") << request.title << body << actions
         << hints << int(-1);
    const QString identifier = request.identifier;
    const QString categoryIdentifier = request.categoryIdentifier;
    ++m_sending[identifier];
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier, categoryIdentifier, completion](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                QDBusPendingReply<uint> reply = *finished;
                if (--m_sending[identifier] <= 0)
                    m_sending.remove(identifier);
                if (!reply.isValid()) {
                    if (!m_sending.contains(identifier))
                        m_closeWhenShown.remove(identifier);
                    if (completion)
                        completion(reply.error().message().isEmpty() ? reply.error().name()
                                                                     : reply.error().message());
                    return;
                }
                const uint serverId = reply.value();
                const Shown previous = m_shown.value(identifier);
                if (previous.serverId != 0 && previous.serverId != serverId) {
                    QDBusMessage close = methodCall(QStringLiteral("CloseNotification"));
                    close << previous.serverId;
                    m_bus.asyncCall(close);
                }
                m_shown.insert(identifier, Shown{serverId, categoryIdentifier});
                if (completion)
                    completion(QString());
                if (m_closeWhenShown.contains(identifier) && !m_sending.contains(identifier)) {
                    m_closeWhenShown.remove(identifier);
                    removeDelivered({identifier});
                }
            });
}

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
        auto it = m_shown.find(identifier);
        if (it == m_shown.end())
            continue;
        QDBusMessage close = methodCall(QStringLiteral("CloseNotification"));
        close << it->serverId;
        m_bus.asyncCall(close);
        m_shown.erase(it);
    }
}

QStringList NotificationCenter::pendingIdentifiers() const
{
    return m_pending.keys();
}

QStringList NotificationCenter::deliveredIdentifiers() const
{
    return m_shown.keys();
}

void NotificationCenter::onActionInvoked(uint serverId, const QString& actionKey)
{
    // The service tells every client; only our own notifications count.
    for (auto it = m_shown.cbegin(); it != m_shown.cend(); ++it) {
        if (it->serverId != serverId)
            continue;
        const QString identifier = it.key();
        bool opens = actionKey == defaultActionIdentifier();
        const auto category = m_categories.constFind(it->categoryIdentifier);
        if (category != m_categories.constEnd()) {
            for (const NotificationAction& action : category->actions) {
                if (action.identifier == actionKey)
                    opens = action.opensApplication;
            }
        }
        Q_EMIT actionInvoked(identifier, actionKey);
        if (opens)
            Q_EMIT activationRequested();
        return;
    }
}

void NotificationCenter::onNotificationClosed(uint serverId, uint /*reason*/)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it->serverId == serverId) {
            m_shown.erase(it);
            return;
        }
    }
}

} // namespace corvinta
