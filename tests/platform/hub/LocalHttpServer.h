/*
 * Accepted sockets go to serve(), which gathers bytes until a request head is complete, counts its
 * target and hands the matching route to respond(). The response goes out at once or from a timer,
 * and the connection is then closed. All of it is driven by Qt signals, so the test's thread has
 * to run an event loop while it waits for a client. Routes and counts are keyed by the raw request
 * target, so a path with another query is another key.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests. Each route answers a path (with its
// query) with a status, headers and a body; a route may declare a longer Content-Length than
// it sends (a transfer cut short), or send its body slowly (for cancellation).
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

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
    };

    LocalHttpServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    void setRoute(const QByteArray& target, Route route) { m_routes[target] = std::move(route); }
    int requestCount(const QByteArray& target) const { return m_counts.value(target); }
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
        // The head may arrive over several readyRead signals, so the buffer has to outlive each
        // call.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->remove(0, end + 4);
            // "GET /a?b=1 HTTP/1.1" splits into three parts and gives "/a?b=1"; a line without a
            // space gives an empty target.
            const QByteArray target = requestLine.value(1);
            // Counted before the lookup, so requests answered with the default 404 count too.
            ++m_counts[target];
            respond(socket, m_routes.value(target, Route{404, "not found", {}, -1, 0, 0}));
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
            // Bytes already written are still sent before the socket closes.
            socket->disconnectFromHost();
            return;
        }
        auto offset = std::make_shared<qsizetype>(0);
        auto* timer = new QTimer(socket);
        QPointer<QTcpSocket> guarded(socket);
        // The route is captured by value because the caller's copy is gone by the first tick.
        connect(timer, &QTimer::timeout, socket, [guarded, timer, offset, route] {
            if (!guarded)
                return;
            guarded->write(route.body.mid(*offset, route.chunkBytes));
            *offset += route.chunkBytes;
            // With a 10-byte body and chunks of 4, the ticks send 4, 4 and 2 bytes; the offset
            // reaches 12 and the connection closes.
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
};

} // namespace corvinta::test
