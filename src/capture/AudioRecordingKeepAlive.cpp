// The recorder's keep-alive: its connect on the pool, its end, and the wait for a connect under
// way. Thread rules: AudioRecordingKeepAlive.h.
#include "AudioRecordingKeepAlive.h"

#include "AudioRecordingService.h"
#include "AudioRecordingSession.h"
#include "AudioRecordingWorkers.h"
#include "PulseAudioContext.h"

#include <QCoroFuture>
#include <algorithm>

namespace corvinta {

using recordingsession::log;

namespace {

constexpr int kKeepAliveFragmentMilliseconds = 500;

// "0.3 s", "2.0 s", "600.0 s".
QString secondsText(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

} // namespace

void AudioRecordingService::requestKeepAlive(std::chrono::milliseconds stopAfter)
{
    m_keepAliveTimer.start(stopAfter);
    if (m_keepAliveState != KeepAliveState::idle)
        return; // the one connecting or running serves until the new end
    m_keepAliveState = KeepAliveState::connecting;
    m_keepAliveConnectEnd = QPromise<void>();
    m_keepAliveConnectEnd.start();
    auto attempt = std::make_shared<KeepAliveAttempt>();
    attempt->stream = std::make_unique<PulseRecordStream>(
        *m_pulse, QString(), std::nullopt, QStringLiteral("Microphone keep-alive"),
        [](const float*, size_t, const PulseRecordStream::Format&, Clock::time_point) {},
        kKeepAliveFragmentMilliseconds);
    m_keepAliveAttempt = attempt;
    m_keepAliveAttempts.append(attempt);
    // The lookups and the start wait for the server. The result comes back through the event
    // loop, which Qt drops when the service is gone by then.
    runOffThread([this, attempt, chosen = m_selectedMicDeviceID] {
        std::optional<QString> error;
        if (attempt->stopped)
            error = QStringLiteral("stopped");
        else if (!microphoneAuthorized())
            error = QStringLiteral("no microphone");
        else {
            std::optional<QString> source;
            if (chosen)
                source = sourceForDeviceID(*chosen);
            attempt->stream->setSourceName(source.value_or(QString()));
            if (!attempt->stopped)
                error = attempt->stream->start(m_timings.serverOperationTimeout);
        }
        QMetaObject::invokeMethod(
            this, [this, attempt, error] { keepAliveConnected(attempt, error); }, Qt::QueuedConnection);
    });
}

void AudioRecordingService::keepAliveConnected(const std::shared_ptr<KeepAliveAttempt>& attempt,
                                               const std::optional<QString>& error)
{
    m_keepAliveAttempts.removeOne(attempt);
    std::unique_ptr<PulseRecordStream> stream = std::move(attempt->stream);
    if (attempt->stopped) {
        stream.reset();
        log(QStringLiteral("HFP keepalive stopped before it started (") + attempt->stopReason +
            QStringLiteral(")"));
        return;
    }
    m_keepAliveAttempt.reset();
    m_keepAliveConnectEnd.finish();
    if (error) {
        m_keepAliveTimer.stop();
        m_keepAliveState = KeepAliveState::idle;
        log(QStringLiteral("HFP keepalive not started: ") + *error);
        return;
    }
    m_keepAliveState = KeepAliveState::running;
    m_keepAliveStream = std::move(stream);
    log(QStringLiteral("HFP keepalive started (auto-stop in ") +
        secondsText(std::chrono::milliseconds(std::max(0, m_keepAliveTimer.remainingTime()))) +
        QStringLiteral(")"));
}

QCoro::Task<void> AudioRecordingService::keepAliveSettled()
{
    const std::weak_ptr<int> alive = m_alive;
    while (!alive.expired() && m_keepAliveState == KeepAliveState::connecting) {
        QFuture<void> ended = m_keepAliveConnectEnd.future();
        co_await ended;
    }
}

void AudioRecordingService::stopKeepAlive(const QString& reason)
{
    m_keepAliveTimer.stop();
    switch (m_keepAliveState) {
    case KeepAliveState::idle:
        return;
    case KeepAliveState::connecting:
        // Its start may be under way on the pool: the stream is closed when it comes back.
        m_keepAliveAttempt->stopReason = reason;
        m_keepAliveAttempt->stopped = true;
        m_keepAliveAttempt.reset();
        m_keepAliveConnectEnd.finish();
        break;
    case KeepAliveState::running:
        m_keepAliveStream.reset();
        log(QStringLiteral("HFP keepalive stopped (") + reason + QStringLiteral(")"));
        break;
    }
    m_keepAliveState = KeepAliveState::idle;
}

} // namespace corvinta
