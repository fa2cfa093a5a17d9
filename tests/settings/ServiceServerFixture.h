#pragma once
// What the update and feedback tests set their local server up with: routes that answer, stay
// silent or hold their answer, and the address of a port where nothing listens.
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>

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
