#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests. Each route answers a path (with its
// query) with a status, headers and a body; a route may declare a longer Content-Length than
// it sends (a transfer cut short), or send its body slowly (for cancellation).
//
// Every request is kept (method, target, headers, body) for the test to check. A silent route
// accepts the request and never answers (a server that hangs); a held route keeps its answer
// until releaseHeld(), so a test decides when a reply arrives.
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace corvinta::test {

class LocalHttpServer : public QObject
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QMap<QByteArray, QByteArray> headers;
        qint64 declaredLength = -1; // -1: the body's length
        int chunkBytes = 0;         // > 0: send the body in chunks of this size, one per chunkDelayMs
        int chunkDelayMs = 0;
        bool silent = false; // never answer
        bool held = false;   // answer at releaseHeld()
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    LocalHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    void setRoute(const QByteArray& target, Route route) { m_routes[target] = std::move(route); }
    int requestCount(const QByteArray& target) const { return m_counts.value(target); }
    const QList<Request>& requests() const { return m_requests; }
    // Sends the answers of held routes, in the order their requests arrived: the first `count`
    // of them, or all.
    void releaseHeld(qsizetype count = -1)
    {
        const qsizetype n = count < 0 ? m_held.size() : std::min(count, m_held.size());
        const auto held = m_held.mid(0, n);
        m_held.remove(0, n);
        for (const auto& [socket, route] : held) {
            if (socket)
                respond(socket, route);
        }
    }
    int totalRequests() const
    {
        int total = 0;
        for (int count : m_counts)
            total += count;
        return total;
    }

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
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
                    request.headers[lines[i].left(colon).trimmed().toLower()] =
                        lines[i].mid(colon + 1).trimmed();
            }
            const qint64 bodyLength = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() - (end + 4) < bodyLength)
                return; // the rest of the body is still on its way
            request.method = requestLine.value(0);
            request.target = requestLine.value(1);
            request.body = buffer->mid(end + 4, bodyLength);
            buffer->clear();
            const QByteArray target = request.target;
            m_requests.append(request);
            ++m_counts[target];
            Route route = m_routes.value(target, Route{404, "not found", {}, -1, 0, 0});
            if (route.silent)
                return;
            if (route.held) {
                m_held.append({QPointer<QTcpSocket>(socket), route});
                return;
            }
            respond(socket, route);
        });
    }

    void respond(QTcpSocket* socket, const Route& route)
    {
        const qint64 length = route.declaredLength >= 0 ? route.declaredLength : route.body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\n";
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        for (auto it = route.headers.cbegin(); it != route.headers.cend(); ++it)
            head += it.key() + ": " + it.value() + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (route.chunkBytes <= 0) {
            socket->write(route.body);
            socket->disconnectFromHost();
            return;
        }
        auto offset = std::make_shared<qsizetype>(0);
        auto* timer = new QTimer(socket);
        QPointer<QTcpSocket> guarded(socket);
        connect(timer, &QTimer::timeout, socket, [guarded, timer, offset, route] {
            if (!guarded)
                return;
            guarded->write(route.body.mid(*offset, route.chunkBytes));
            *offset += route.chunkBytes;
            if (*offset >= route.body.size()) {
                timer->stop();
                guarded->disconnectFromHost();
            }
        });
        timer->start(route.chunkDelayMs);
    }

    QTcpServer m_server;
    QHash<QByteArray, Route> m_routes;
    QHash<QByteArray, int> m_counts;
    QList<Request> m_requests;
    QList<std::pair<QPointer<QTcpSocket>, Route>> m_held;
};

} // namespace corvinta::test
