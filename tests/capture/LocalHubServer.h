/*
 * Answers HTTP requests from an in-memory map of files. Each connection's bytes gather in a buffer
 * of its own until the request's blank line arrives, then serve() picks the reply by path: a JSON
 * listing, a file's bytes or a 404. Everything runs on Qt signals, so the thread that owns the hub
 * must run an event loop for a client to get an answer.
 */
#pragma once
// A model hub on 127.0.0.1 for download tests: it lists the files given to it for any
// repository and serves their bytes, or, when stalled, accepts connections and never answers.
#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace corvinta::test {

class LocalHubServer : public QObject
{
public:
    explicit LocalHubServer(bool stalled = false) : m_stalled(stalled)
    {
        // No port is given, so the system picks a free one; host() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    QUrl host() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    void addFile(const QString& name, const QByteArray& bytes) { m_files.insert(name, bytes); }
    int requestCount() const { return m_requests; }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        // readyRead may deliver part of a request, so wait for the blank line that ends the
        // headers.
        if (!request.contains("\r\n\r\n"))
            return;
        // Counted before the stall check, so requestCount() also rises for requests left
        // unanswered.
        ++m_requests;
        if (m_stalled)
            return;
        // "GET /a/b HTTP/1.1" split at spaces gives "/a/b" as element 1.
        const QByteArray path = request.split(' ').value(1);
        QByteArray body;
        QByteArray status = "200 OK";
        if (path.contains("/api/models/")) {
            QJsonArray siblings;
            for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
                const QByteArray sha = QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex();
                siblings.append(QJsonObject{
                    {QStringLiteral("rfilename"), it.key()},
                    {QStringLiteral("size"), double(it.value().size())},
                    {QStringLiteral("lfs"), QJsonObject{{QStringLiteral("size"), double(it.value().size())},
                                                        {QStringLiteral("sha256"), QString::fromLatin1(sha)}}}});
            }
            body = QJsonDocument(QJsonObject{{QStringLiteral("siblings"), siblings}}).toJson(QJsonDocument::Compact);
        } else {
            // Cut before decoding, so an encoded slash stays in the name: "/r/a%2Fb" looks up
            // "a/b", but "/r/a/b" looks up "b".
            const QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf('/') + 1));
            if (m_files.contains(name))
                body = m_files.value(name);
            else
                status = "404 Not Found";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n");
        socket->write(body);
        // Closes only after the queued bytes are written.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    bool m_stalled;
    QMap<QString, QByteArray> m_files;
    QMap<QTcpSocket*, QByteArray> m_pending;
    int m_requests = 0;
};

} // namespace corvinta::test
