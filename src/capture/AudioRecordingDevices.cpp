// The recorder's devices: the sound server's inputs and outputs, the chosen microphone, and the
// keep-alive stream that holds a headset's microphone profile open between recordings.
#include "AudioRecordingService.h"
#include "AudioRecordingWorkers.h"
#include "Log.h"
#include "PulseAudioContext.h"
#include "PulseRecordStream.h"
#include "SettingsStore.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <algorithm>

namespace corvinta {

namespace {

constexpr int kKeepAliveFragmentMilliseconds = 500;

void log(const QString& text)
{
    corvinta::logLine(u"AudioRecordingService", text);
}

} // namespace

// ---- Keep-alive ---------------------------------------------------------------------------

// One connect of the keep-alive's stream. Made on the main thread; its stream belongs to the
// pool job that starts it until the job's result is back on the main thread (or the
// destructor has waited for the job).
struct AudioRecordingService::KeepAliveAttempt
{
    std::unique_ptr<PulseRecordStream> stream;
    std::atomic<bool> stopped{false}; // the keep-alive was stopped before it started
    QString stopReason;               // main thread
};

namespace {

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

// ---- Devices ------------------------------------------------------------------------------

bool AudioRecordingService::ensureConnected()
{
    if (m_shuttingDown)
        return m_pulse->isConnected();
    return m_pulse->isConnected() || m_pulse->connect(m_timings.serverConnectTimeout);
}

bool AudioRecordingService::microphoneAuthorized()
{
    return ensureConnected() && m_pulse->hasInputDevice();
}

std::optional<QString> AudioRecordingService::sourceForDeviceID(const QString& uniqueID)
{
    const auto sources = m_pulse->sources();
    if (!sources)
        return std::nullopt;
    for (const auto& source : *sources)
        if (source.name == uniqueID)
            return source.name;
    return std::nullopt;
}

void AudioRecordingService::refreshInputDevices()
{
    requestDeviceRefresh(true);
}

// What the server said of its devices, gathered on the pool.
struct AudioRecordingService::DeviceSnapshot
{
    bool connected = false;
    std::optional<QList<PulseAudioContext::Device>> sources;
    std::optional<QList<PulseAudioContext::Device>> sinks;
    std::optional<PulseAudioContext::ServerDefaults> defaults;
};

AudioRecordingService::DeviceSnapshot AudioRecordingService::queryDevices()
{
    DeviceSnapshot snapshot;
    snapshot.connected = ensureConnected();
    if (!snapshot.connected)
        return snapshot;
    snapshot.sources = m_pulse->sources();
    snapshot.sinks = m_pulse->sinks();
    snapshot.defaults = m_pulse->serverDefaults();
    return snapshot;
}

void AudioRecordingService::requestDeviceRefresh(bool dropMissingChoice)
{
    m_deviceRefreshDrop = m_deviceRefreshDrop || dropMissingChoice;
    if (m_deviceRefreshRunning) {
        m_deviceRefreshAgain = true;
        return;
    }
    m_deviceRefreshRunning = true;
    // A choice made while the server is asked is not judged by the older list.
    const bool drop = std::exchange(m_deviceRefreshDrop, false);
    runOffThread([this, drop, choice = m_selectedMicDeviceID] {
        const DeviceSnapshot snapshot = queryDevices();
        // Dropped by Qt when the service is gone by the time the main thread gets to it.
        QMetaObject::invokeMethod(
            this,
            [this, snapshot, drop, choice] {
                m_deviceRefreshRunning = false;
                applyDevices(snapshot, drop && choice == m_selectedMicDeviceID);
                if (std::exchange(m_deviceRefreshAgain, false))
                    requestDeviceRefresh(false);
            },
            Qt::QueuedConnection);
    });
}

void AudioRecordingService::applyDevices(const DeviceSnapshot& snapshot, bool dropMissingChoice)
{
    if (snapshot.connected)
        m_reconnectTimer.stop();
    else if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start();

    QList<AudioInputDevice> devices;
    if (snapshot.sources)
        for (const auto& source : *snapshot.sources)
            if (!source.isMonitor)
                devices.append({source.name, source.description});
    if (devices != m_availableInputDevices) {
        m_availableInputDevices = devices;
        Q_EMIT availableInputDevicesChanged();
    }
    // Only a list the server gave can tell that the chosen microphone is gone.
    if (dropMissingChoice && snapshot.sources && m_selectedMicDeviceID &&
        std::none_of(devices.cbegin(), devices.cend(),
                     [this](const AudioInputDevice& d) { return d.uniqueID == *m_selectedMicDeviceID; }))
        setSelectedMicDeviceID(std::nullopt);

    QString input;
    QString output;
    if (snapshot.defaults) {
        if (snapshot.sources)
            for (const auto& s : *snapshot.sources)
                if (s.name == snapshot.defaults->defaultSourceName)
                    input = s.description;
        if (snapshot.sinks)
            for (const auto& s : *snapshot.sinks)
                if (s.name == snapshot.defaults->defaultSinkName)
                    output = s.description;
    }
    if (m_currentInputDeviceName != input) {
        m_currentInputDeviceName = input;
        Q_EMIT currentInputDeviceNameChanged();
    }
    if (m_currentOutputDeviceName != output) {
        m_currentOutputDeviceName = output;
        Q_EMIT currentOutputDeviceNameChanged();
    }
}

void AudioRecordingService::setSelectedMicDeviceID(const std::optional<QString>& uniqueID)
{
    const std::optional<QString> value = uniqueID && !uniqueID->isEmpty() ? uniqueID : std::nullopt;
    if (value)
        m_settings.setValue(kSelectedMicSettingsKey, *value);
    else
        m_settings.remove(kSelectedMicSettingsKey);
    if (m_selectedMicDeviceID == value)
        return;
    m_selectedMicDeviceID = value;
    Q_EMIT selectedMicDeviceIDChanged();
}

void AudioRecordingService::setSelectedMicDeviceIDText(const QString& id)
{
    setSelectedMicDeviceID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

QVariantList AudioRecordingService::availableInputDeviceList() const
{
    QVariantList list;
    for (const AudioInputDevice& d : m_availableInputDevices)
        list.append(QVariantMap{{QStringLiteral("uniqueID"), d.uniqueID},
                                {QStringLiteral("localizedName"), d.localizedName}});
    return list;
}

} // namespace corvinta
