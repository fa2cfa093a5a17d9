#include "QmlNetworkGuard.h"

#include "Log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace corvinta::ui {

namespace {

// A reply that fails at once, as an unreachable host would, without a connection.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        QNetworkReply::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(ContentAccessDenied, QStringLiteral("Corvinta's screens load nothing from the network"));
        setFinished(true);
        // Its receivers connect after it is returned.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT errorOccurred(ContentAccessDenied);
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class GuardedAccessManager : public QNetworkAccessManager
{
protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override
    {
        if (qmlMayLoad(request.url()))
            return QNetworkAccessManager::createRequest(operation, request, outgoingData);
        // The host only: the rest of the address may carry the text that asked for it.
        logLine(u"QmlNetwork", QStringLiteral("Refused a request to ") + request.url().scheme() +
                                   QStringLiteral("://") + loggable(request.url().host()));
        return new RefusedReply(operation, request, this);
    }
};

class GuardedFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override
    {
        auto* manager = new GuardedAccessManager;
        manager->setParent(parent);
        return manager;
    }
};

} // namespace

bool qmlMayLoad(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"qrc" || scheme == u"data")
        return true;
    // file://host/… would name another machine's share.
    return scheme == u"file" && (url.host().isEmpty() || url.host() == u"localhost");
}

void guardNetwork(QQmlEngine& engine)
{
    // The engine does not own its factory, and may call it from its loader threads.
    static GuardedFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

} // namespace corvinta::ui
