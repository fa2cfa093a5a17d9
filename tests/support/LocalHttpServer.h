#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests. Each route answers a path (with its
// query) with a status, headers and a body; a route may declare a longer Content-Length than
// it sends (a transfer cut short), send its body slowly, drop the connection after a number of
// body bytes, and answer "Range: bytes=N-" requests with 206 and the rest of the body. A path
// may have a sequence of routes, one per request, the last repeating. Constructed with Mode::Https it speaks
// HTTPS with a self-signed certificate made at start (certificate() is what a client must trust).
//
// Every request is kept (method, target, headers, body) for the test to check. A silent route
// accepts the request and never answers (a server that hangs); a held route keeps its answer
// until releaseHeld(), so a test decides when a reply arrives.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace corvinta::test {

class LocalHttpServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QMap<QByteArray, QByteArray> headers{};
        qint64 declaredLength = -1; // -1: the body's length
        int chunkBytes = 0;         // > 0: send the body in chunks of this size, one per chunkDelayMs
        int chunkDelayMs = 0;
        qint64 dropAfterBytes = -1;  // >= 0: close the connection after this many body bytes
        bool honourRange = true;     // answer a Range request with 206 and the rest of the body
        qint64 stallAfterBytes = -1; // >= 0: send this many body bytes, then nothing, keeping the connection
        bool silent = false;         // never answer
        bool held = false;           // answer at releaseHeld()
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    enum class Mode { Http, Https };

    explicit LocalHttpServer(Mode mode = Mode::Http)
    {
        QTcpServer* server = &m_plain;
        if (mode == Mode::Https) {
            makeCertificate();
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificate(m_certificate);
            tls.setPrivateKey(m_key);
            tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            m_secure = std::make_unique<QSslServer>();
            m_secure->setSslConfiguration(tls);
            server = m_secure.get();
        }
        m_server = server;
        connect(server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                serve(socket);
        });
        server->listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                        .arg(m_secure ? QStringLiteral("https") : QStringLiteral("http"))
                        .arg(m_server->serverPort()));
    }
    QSslCertificate certificate() const { return m_certificate; }

    void setRoute(const QByteArray& target, Route route) { m_routes[target] = {std::move(route)}; }
    // One file of a model-hub repository as the listing shows it.
    struct HubFile
    {
        QString name; // the path in the repository
        QByteArray content;
        bool lfs = true;             // kept in large-file storage: listed with its SHA-256
        QString sha256Override = {}; // a wrong checksum in the listing
        qint64 sizeOverride = -1;    // a wrong size in the listing
    };
    // The routes of a repository's listing and of one of its files, at revision "main".
    static QByteArray hubListingTarget(const QString& repo)
    {
        return "/api/models/" + repo.toUtf8() + "/revision/main?blobs=true";
    }
    static QByteArray hubFileTarget(const QString& repo, const QString& name)
    {
        return '/' + repo.toUtf8() + "/resolve/main/" + name.toUtf8();
    }
    // A model-hub repository ("owner/name") at revision "main": its listing (sizes, and the
    // SHA-256 of files in large-file storage) and a route for each file.
    void publishRepository(const QString& repo, const QList<HubFile>& files)
    {
        QJsonArray siblings;
        for (const HubFile& file : files) {
            const qint64 size = file.sizeOverride >= 0 ? file.sizeOverride : file.content.size();
            QJsonObject sibling{{QStringLiteral("rfilename"), file.name},
                                {QStringLiteral("size"), double(size)}};
            if (file.lfs) {
                const QString sha =
                    file.sha256Override.isEmpty()
                        ? QString::fromLatin1(
                              QCryptographicHash::hash(file.content, QCryptographicHash::Sha256).toHex())
                        : file.sha256Override;
                sibling.insert(QStringLiteral("lfs"), QJsonObject{{QStringLiteral("size"), double(size)},
                                                                  {QStringLiteral("sha256"), sha},
                                                                  {QStringLiteral("pointerSize"), 134}});
            }
            siblings.append(sibling);
            setRoute(hubFileTarget(repo, file.name), {200, file.content});
        }
        setRoute(hubListingTarget(repo),
                 {200, QJsonDocument(
                           QJsonObject{{QStringLiteral("id"), repo}, {QStringLiteral("siblings"), siblings}})
                           .toJson(QJsonDocument::Compact)});
    }
    // Accepts connections and reads requests but never answers (a stalled server).
    void setNeverAnswer(bool never) { m_neverAnswer = never; }
    // Cuts every open connection (ends a stalled transfer when the test says so).
    void dropConnections()
    {
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            if (socket)
                socket->abort();
        }
        m_sockets.clear();
    }
    void setRoutes(const QByteArray& target, QList<Route> routes) { m_routes[target] = std::move(routes); }
    int requestCount(const QByteArray& target) const { return m_counts.value(target); }
    // The first route of a target, if it has one.
    std::optional<Route> route(const QByteArray& target) const
    {
        const auto routes = m_routes.value(target);
        return routes.isEmpty() ? std::nullopt : std::optional<Route>(routes.first());
    }
    const QList<Request>& requests() const { return m_requests; }
    // Sends the answers of held routes, in the order their requests arrived: the first `count`
    // of them, or all.
    void releaseHeld(qsizetype count = -1)
    {
        const qsizetype n = count < 0 ? m_held.size() : std::min(count, m_held.size());
        const auto held = m_held.mid(0, n);
        m_held.remove(0, n);
        for (const Held& answer : held) {
            if (answer.socket)
                respond(answer.socket, answer.route, answer.request);
        }
    }
    int totalRequests() const
    {
        int total = 0;
        for (int count : m_counts)
            total += count;
        return total;
    }
    QList<Request> requests(const QByteArray& target) const
    {
        QList<Request> matching;
        for (const Request& request : m_requests) {
            if (request.target == target)
                matching << request;
        }
        return matching;
    }

private:
    void makeCertificate()
    {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-keyout"), dir.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), dir.filePath(QStringLiteral("cert.pem"))});
        openssl.waitForFinished(60000);
        QFile cert(dir.filePath(QStringLiteral("cert.pem")));
        QFile key(dir.filePath(QStringLiteral("key.pem")));
        if (cert.open(QIODevice::ReadOnly))
            m_certificate = QSslCertificate(cert.readAll());
        if (key.open(QIODevice::ReadOnly))
            m_key = QSslKey(key.readAll(), QSsl::Rsa);
    }

    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        m_sockets << QPointer<QTcpSocket>(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto onData = [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            const qint64 bodyLength = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() - (end + 4) < bodyLength)
                return; // the rest of the body is still on its way
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            request.body = buffer->mid(end + 4, bodyLength);
            buffer->remove(0, end + 4 + bodyLength);
            m_requests << request;
            const int index = m_counts[request.target]++;
            if (m_neverAnswer)
                return;
            const auto routes = m_routes.value(request.target);
            const Route route = routes.isEmpty()
                                    ? Route{404, "not found", {}, -1, 0, 0, -1, false}
                                    : routes.value(std::min<qsizetype>(index, routes.size() - 1));
            if (route.silent)
                return;
            if (route.held) {
                m_held.append({QPointer<QTcpSocket>(socket), route, request});
                return;
            }
            respond(socket, route, request);
        };
        connect(socket, &QTcpSocket::readyRead, socket, onData);
        if (socket->bytesAvailable() > 0)
            onData();
    }

    void respond(QTcpSocket* socket, Route route, const Request& request)
    {
        QByteArray head;
        const QByteArray range = request.headers.value("range");
        qint64 start = 0;
        if (route.status == 200 && route.honourRange && range.startsWith("bytes=") && range.endsWith('-')) {
            start = range.mid(6, range.size() - 7).toLongLong();
            const qint64 total = route.declaredLength >= 0 ? route.declaredLength : route.body.size();
            if (start >= total) {
                head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                socket->write(head);
                socket->disconnectFromHost();
                return;
            }
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(start) + '-' +
                   QByteArray::number(total - 1) + '/' + QByteArray::number(total) + "\r\n";
            route.body = route.body.mid(start);
            if (route.declaredLength >= 0)
                route.declaredLength -= start;
            if (route.dropAfterBytes >= 0)
                route.dropAfterBytes = std::max<qint64>(0, route.dropAfterBytes - start);
            if (route.stallAfterBytes >= 0)
                route.stallAfterBytes = std::max<qint64>(0, route.stallAfterBytes - start);
        } else {
            head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        }
        const qint64 length = route.declaredLength >= 0 ? route.declaredLength : route.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (auto it = route.headers.cbegin(); it != route.headers.cend(); ++it)
            head += it.key() + ": " + it.value() + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        QByteArray body = route.body;
        if (route.dropAfterBytes >= 0)
            body = body.left(route.dropAfterBytes);
        if (route.stallAfterBytes >= 0) {
            socket->write(body.left(route.stallAfterBytes));
            return;
        }
        if (route.chunkBytes <= 0) {
            socket->write(body);
            finish(socket, route);
            return;
        }
        auto offset = std::make_shared<qsizetype>(0);
        auto* timer = new QTimer(socket);
        QPointer<QTcpSocket> guarded(socket);
        connect(timer, &QTimer::timeout, socket, [this, guarded, timer, offset, body, route] {
            if (!guarded)
                return;
            guarded->write(body.mid(*offset, route.chunkBytes));
            *offset += route.chunkBytes;
            if (*offset >= body.size()) {
                timer->stop();
                finish(guarded, route);
            }
        });
        timer->start(route.chunkDelayMs);
    }

    // A dropped connection closes before the declared length was sent.
    static void finish(QTcpSocket* socket, const Route&) { socket->disconnectFromHost(); }

    QTcpServer m_plain;
    std::unique_ptr<QSslServer> m_secure;
    QTcpServer* m_server = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QByteArray, QList<Route>> m_routes;
    QHash<QByteArray, int> m_counts;
    QList<Request> m_requests;
    bool m_neverAnswer = false;
    QList<QPointer<QTcpSocket>> m_sockets;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        Route route;
        Request request;
    };
    QList<Held> m_held;
};

} // namespace corvinta::test
