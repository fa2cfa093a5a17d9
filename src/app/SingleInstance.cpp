#include "SingleInstance.h"

#include "Log.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace corvinta {

namespace {

void log(const QString& text)
{
    logLine(u"App", text);
}

const QString kInterface = QStringLiteral("org.freedesktop.Application");

// Eight hexadecimal digits of the folder's absolute path: enough to tell the folders of one
// user apart. A bus name element may not begin with a digit, hence the letter before them.
QString folderTag(const QString& dataFolder)
{
    const QString path = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    return u'd' + QString::fromLatin1(
                      QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

} // namespace

SingleInstance::SingleInstance(QString dataFolder, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)), m_bus(std::move(bus))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::busNameFor(const QString& dataFolder)
{
    return QStringLiteral("app.corvinta.Corvinta.") + folderTag(dataFolder);
}

QString SingleInstance::objectPathFor(const QString& dataFolder)
{
    return QStringLiteral("/app/corvinta/Corvinta/") + folderTag(dataFolder);
}

bool SingleInstance::claim()
{
    if (m_lock && m_lock->isLocked())
        return true;
    QDir().mkpath(m_dataFolder);
    m_lock = std::make_unique<QLockFile>(m_dataFolder + QStringLiteral("/.instance.lock"));
    // Only a lock of a process that has ended is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            askTheHolderToComeForward();
            m_lock.reset();
            return false;
        }
        // A folder where no lock can be made (read-only, full): this run goes on without one.
        log(QStringLiteral("No instance lock could be made in ") + m_dataFolder +
            QStringLiteral(": a second start on this folder is not kept out"));
        m_lock.reset();
    }
    if (!m_bus.isConnected())
        return true;
    const QString path = objectPathFor(m_dataFolder);
    m_objectRegistered = m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    const QString name = busNameFor(m_dataFolder);
    QDBusConnectionInterface* bus = m_bus.interface();
    m_nameHeld = bus && bus->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement)
                                .value() == QDBusConnectionInterface::ServiceRegistered;
    if (!m_nameHeld)
        log(QStringLiteral("The bus name ") + name +
            QStringLiteral(" is taken: a second start cannot bring this window forward"));
    return true;
}

void SingleInstance::askTheHolderToComeForward()
{
    log(QStringLiteral("Corvinta already runs on ") + m_dataFolder +
        QStringLiteral(": its window is brought forward and this start ends"));
    if (!m_bus.isConnected())
        return;
    QDBusMessage activate = QDBusMessage::createMethodCall(
        busNameFor(m_dataFolder), objectPathFor(m_dataFolder), kInterface, QStringLiteral("Activate"));
    activate << QVariantMap();
    // A run that is still starting may not have its name yet; it comes forward by itself then.
    const QDBusMessage reply = m_bus.call(activate, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        log(QStringLiteral("The running Corvinta did not answer: ") + reply.errorMessage());
}

void SingleInstance::release()
{
    if (m_nameHeld && m_bus.interface())
        m_bus.interface()->unregisterService(busNameFor(m_dataFolder));
    m_nameHeld = false;
    if (m_objectRegistered)
        m_bus.unregisterObject(objectPathFor(m_dataFolder));
    m_objectRegistered = false;
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

void SingleInstance::Activate(const QVariantMap& /*platformData*/)
{
    log(QStringLiteral("Another start asked for the window"));
    Q_EMIT activated();
}

} // namespace corvinta
