#pragma once
// Waits for the reply of one small request to Corvinta's own services (the update check, the
// feedback form) within two bounds: at most maxBytes of body, and an overall deadline that
// holds however slowly the server keeps bytes coming (a request's transfer time-out only ends
// one in which nothing moves for a while).
//
//   ServiceReplyEnd end = co_await awaitServiceReply(reply.get(), kMaxReplyBytes, deadlineMs);
//   if (end == ServiceReplyEnd::Finished) decode(reply->readAll());
//
// A reply that announces or sends more than maxBytes, or is still running at the deadline, is
// aborted; its status and headers stay readable when they had arrived. Main thread only (the
// reply's thread); the reply must outlive the wait.
#include <QCoroTask>

class QNetworkReply;

namespace corvinta {

enum class ServiceReplyEnd { Finished, TooLarge, TimedOut };

QCoro::Task<ServiceReplyEnd> awaitServiceReply(QNetworkReply* reply, qint64 maxBytes, int deadlineMs);

} // namespace corvinta
