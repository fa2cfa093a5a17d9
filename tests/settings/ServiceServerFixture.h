#pragma once
// What the update and feedback tests set their local server up with: routes that answer, stay
// silent or hold their answer, and the address of a port where nothing listens.
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <algorithm>

namespace corvinta::test::service {

// A route answering with a status and a body; a held one answers at releaseHeld().
inline LocalHttpServer::Route answer(int status, QByteArray body, bool held = false)
{
    LocalHttpServer::Route route;
    route.status = status;
    route.body = std::move(body);
    route.held = held;
    return route;
}

// A route that accepts the request and never answers.
inline LocalHttpServer::Route silence()
{
    LocalHttpServer::Route route;
    route.silent = true;
    return route;
}

// A route whose body comes one byte at a time, a byte every 10 ms: it never stalls long enough
// for a transfer time-out, and it takes over a minute to end.
inline LocalHttpServer::Route trickle(int status, QByteArray body)
{
    LocalHttpServer::Route route = answer(status, std::move(body));
    route.body += QByteArray(8000 - std::min<qsizetype>(route.body.size(), 8000), ' ');
    route.chunkBytes = 1;
    route.chunkDelayMs = 10;
    return route;
}

// http://127.0.0.1:<port> of a port that was just closed: connecting is refused. Empty when no
// port could be had.
inline QUrl refusedHost()
{
    QTcpServer closed;
    if (!closed.listen(QHostAddress::LocalHost, 0))
        return {};
    const QUrl host(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    return host;
}

} // namespace corvinta::test::service
