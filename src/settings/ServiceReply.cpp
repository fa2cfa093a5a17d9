/*
 * Waits for a network reply while size handlers watch it, and reduces the ways the wait can end to
 * one value. The size handlers and the stop token both end the reply through the same queued
 * abort.
 */
#include "ServiceReply.h"

#include "TimeLimit.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <qcoronetworkreply.h>
#include <stop_token>

namespace corvinta {

namespace {

struct DeadlinePassed
{
};

// Aborts the reply, queued to its thread: never inside the reply's own signal or the timer
// that asked for it.
void abortQueued(QNetworkReply* reply)
{
    // The reply may finish before the queued call runs, so isRunning() is asked again at that
    // point.
    QPointer<QNetworkReply> guarded(reply);
    QMetaObject::invokeMethod(
        reply,
        [guarded] {
            if (guarded && guarded->isRunning())
                guarded->abort();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> awaitFinished(QNetworkReply* reply, std::stop_token stop)
{
    std::stop_callback abortOnStop(stop, [reply] { abortQueued(reply); });
    co_await reply;
}

} // namespace

QCoro::Task<ServiceReplyEnd> awaitServiceReply(QNetworkReply* reply, qint64 maxBytes, int deadlineMs)
{
    bool tooLarge = false;
    auto overLimit = [reply, maxBytes, &tooLarge] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // tooLarge lets only one abort be queued. A body of exactly maxBytes passes.
        if (!tooLarge && reply->isRunning() &&
            ((announced.isValid() && announced.toLongLong() > maxBytes) ||
             reply->bytesAvailable() > maxBytes)) {
            tooLarge = true;
            abortQueued(reply);
        }
    };
    const QMetaObject::Connection onHeaders =
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, overLimit);
    const QMetaObject::Connection onData =
        QObject::connect(reply, &QNetworkReply::readyRead, reply, overLimit);

    // Finished also covers a reply that ended with a network error; the caller has to look at the
    // reply itself.
    ServiceReplyEnd end = ServiceReplyEnd::Finished;
    const auto finished = [reply](std::stop_token stop) { return awaitFinished(reply, std::move(stop)); };
    try {
        co_await withTimeout<DeadlinePassed>(deadlineMs / 1000.0, finished);
    } catch (const DeadlinePassed&) {
        end = ServiceReplyEnd::TimedOut;
    }
    // The handlers write to tooLarge in this coroutine's frame, so they must go before it returns.
    QObject::disconnect(onHeaders);
    QObject::disconnect(onData);
    co_return tooLarge ? ServiceReplyEnd::TooLarge : end;
}

} // namespace corvinta
